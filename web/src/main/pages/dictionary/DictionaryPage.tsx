// Dictionary: the user's names, jargon and spellings. Lists, adds, renames,
// switches and deletes words, exports and imports the dictionary file, and
// switches the dictionary on or off per feature. Every change goes into
// PageState and is saved at once with the whole list.
import { useCallback, useState } from 'react';
import { exportDictionary, exportFileName } from '../../engine/text';
import { type DictionaryEntry } from '../../data/dictionaryEntries';
import { usePageState } from '../../data/pageState';
import { saveDictionary } from '../../data/persistence';
import { EmptyState, PageHeader } from '../../common/ui';
import { PlusGlyph, SearchBox, useListSearch, WindowedList } from '../../common/list';
import { DICTIONARY_PLACEHOLDER, dictionaryFields, updatedAtOf } from '../../common/search';
import { downloadText } from './download';
import { EngineCard } from './EngineCard';
import { ManageMenu } from './ManageMenu';
import { useNotice } from './useNotice';
import { WordCard } from './WordCard';
import { WordDialog } from './WordDialog';
import { importWords, submitWord } from './wordList';
import './dictionary.css';

const keyOf = (e: DictionaryEntry) => e.id;

/** Writes the list held in PageState now (the store keeps whole lists). */
function saveCurrent(): void {
  void saveDictionary(usePageState.getState().dictionary);
}

function replaceList(list: DictionaryEntry[]): void {
  usePageState.getState().setDictionary(list);
  saveCurrent();
}

type WordDialogState = { editing: DictionaryEntry | null } | null;

const LIST_LABEL = 'Dictionary words';

// After a delete made from the keyboard, the focus goes to the Delete button
// of the card that took the deleted one's place (or of the card before it),
// else to "Add Word", instead of being lost with the card.
function focusAfterDelete(index: number): void {
  const rows = [
    ...document.querySelectorAll<HTMLElement>(`[aria-label="${LIST_LABEL}"] [role="listitem"]`),
  ];
  const row =
    rows.find((r) => Number(r.dataset.index) === index) ??
    rows.find((r) => Number(r.dataset.index) === index - 1);
  const target =
    row?.querySelector<HTMLElement>('.word-button.danger') ??
    document.querySelector<HTMLElement>('.dictionary-bar .accent-button');
  target?.focus();
}

export function DictionaryPage() {
  const dictionary = usePageState((s) => s.dictionary);
  const search = useListSearch({
    records: dictionary,
    fieldsOf: dictionaryFields,
    timeOf: updatedAtOf,
  });
  const { notice, show } = useNotice();
  const [dialog, setDialog] = useState<WordDialogState>(null);
  // The refusal that keeps the word dialog open, repeated inside it.
  const [refusal, setRefusal] = useState<string | null>(null);
  const active = dictionary.reduce((n, e) => (e.enabled ? n + 1 : n), 0);

  const submit = (text: string) => {
    const change = submitWord(
      usePageState.getState().dictionary,
      dialog?.editing?.id ?? null,
      text,
      Date.now(),
    );
    if (change.list) replaceList(change.list);
    if (change.notice) show(change.notice);
    setRefusal(change.close ? null : (change.notice ?? null));
    if (change.close) setDialog(null);
  };

  const onToggle = useCallback((id: string) => {
    usePageState.getState().toggleDictionaryEntry(id);
    saveCurrent();
  }, []);

  const onEdit = useCallback((entry: DictionaryEntry) => {
    setRefusal(null);
    setDialog({ editing: entry });
  }, []);

  const onDelete = useCallback(
    (entry: DictionaryEntry) => {
      const row = document.activeElement?.closest<HTMLElement>('[role="listitem"]');
      usePageState.getState().deleteDictionaryEntry(entry.id);
      saveCurrent();
      show(`Removed "${entry.word}"`);
      if (row) {
        const index = Number(row.dataset.index);
        requestAnimationFrame(() => focusAfterDelete(index));
      }
    },
    [show],
  );

  const onExport = () => {
    const text = exportDictionary(usePageState.getState().dictionary);
    downloadText(text, exportFileName(Date.now()), 'application/json');
  };

  const onImport = async (file: File) => {
    try {
      const text = await file.text();
      const change = importWords(usePageState.getState().dictionary, text);
      if (change.list) replaceList(change.list);
      if (change.notice) show(change.notice);
    } catch {
      show('Failed to parse dictionary file');
    }
  };

  return (
    <div className="page">
      <PageHeader
        title="Dictionary"
        subtitle="Teach Corvane your names, jargon and spellings — works the same for F8 and F10"
      />
      <EngineCard />
      <div aria-live="polite">
        {notice && (
          <div className="notice" role="status">
            ✨ {notice}
          </div>
        )}
      </div>
      <div className="dictionary-bar">
        <div className="counter">
          <span className="counter-value">{active}</span> Active words
        </div>
        <div className="counter">
          <span className="counter-value">{dictionary.length}</span> Total words
        </div>
        <span className="spacer" />
        <ManageMenu onExport={onExport} onImport={onImport} />
        <button
          type="button"
          className="accent-button"
          onClick={() => {
            setRefusal(null);
            setDialog({ editing: null });
          }}
        >
          <PlusGlyph />
          Add Word
        </button>
      </div>
      <SearchBox
        value={search.text}
        onChange={search.setText}
        placeholder={DICTIONARY_PLACEHOLDER}
        pending={search.pending}
      />
      {search.listed.length === 0 ? (
        <EmptyState>
          {dictionary.length === 0 ? (
            <>
              <strong>Your dictionary is empty</strong>
              <br />
              Click <strong>Add Word</strong> to teach Corvane a name or term — e.g.{' '}
              <code>Groq</code>, so "grok" or "grock" always come out right.
            </>
          ) : (
            'No words match your search.'
          )}
        </EmptyState>
      ) : (
        <WindowedList
          aria-label={LIST_LABEL}
          items={search.listed}
          keyOf={keyOf}
          estimate={66}
          gap={8}
          renderItem={(e) => (
            <WordCard entry={e} onToggle={onToggle} onEdit={onEdit} onDelete={onDelete} />
          )}
        />
      )}
      {dialog && (
        <WordDialog
          editing={dialog.editing}
          notice={refusal !== null && refusal === notice ? notice : null}
          onSubmit={submit}
          onClose={() => {
            setDialog(null);
            setRefusal(null);
          }}
        />
      )}
    </div>
  );
}
