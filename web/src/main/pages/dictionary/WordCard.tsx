// One dictionary word with its switch, Edit and Delete. A disabled word's
// card is drawn faded. Its controls are described by the word, so that a
// screen reader tells which word "Edit" or "Delete" is about.
import { memo, useId } from 'react';
import type { DictionaryEntry } from '../../data/dictionaryEntries';
import { Toggle } from '../../common/ui';

export interface WordCardProps {
  entry: DictionaryEntry;
  onToggle: (id: string) => void;
  onEdit: (entry: DictionaryEntry) => void;
  onDelete: (entry: DictionaryEntry) => void;
}

export const WordCard = memo(function WordCard({
  entry,
  onToggle,
  onEdit,
  onDelete,
}: WordCardProps) {
  const wordId = useId();
  return (
    <div className={entry.enabled ? 'word-card' : 'word-card disabled'}>
      <div className="word-text selectable">
        <div className="word" id={wordId}>
          {entry.word}
        </div>
        <div className="word-note">Recognized in dictation &amp; transforms</div>
      </div>
      <span title={entry.enabled ? 'Disable this word' : 'Enable this word'}>
        <Toggle
          small
          checked={entry.enabled}
          label="Toggle word active"
          describedBy={wordId}
          onChange={() => onToggle(entry.id)}
        />
      </span>
      <button
        type="button"
        className="word-button"
        title="Edit word"
        aria-describedby={wordId}
        onClick={() => onEdit(entry)}
      >
        Edit
      </button>
      <button
        type="button"
        className="word-button danger"
        title="Delete word"
        aria-describedby={wordId}
        onClick={() => onDelete(entry)}
      >
        Delete
      </button>
    </div>
  );
});
