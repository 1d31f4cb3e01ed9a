// Adding a word or renaming one. The field is required and focused; Enter
// submits. The page decides whether the dialog closes (a duplicate keeps it
// open with the page's notice, shown here too so that it is seen).
import { useState, type FormEvent } from 'react';
import type { DictionaryEntry } from '../../data/dictionaryEntries';
import { Dialog } from '../../common/ui';

export interface WordDialogProps {
  /** The entry being renamed, or null when adding. */
  editing: DictionaryEntry | null;
  notice: string | null;
  onSubmit: (text: string) => void;
  onClose: () => void;
}

export function WordDialog({ editing, notice, onSubmit, onClose }: WordDialogProps) {
  const [text, setText] = useState(editing?.word ?? '');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit(text);
  };
  return (
    <Dialog title={editing ? 'Edit Word' : 'Add Custom Word'} onClose={onClose}>
      <form className="word-form" onSubmit={submit}>
        <div className="word-info">
          One word, exact spelling — Corvane will recognize it and its close variants in both{' '}
          <code>F8</code> dictation and <code>F10</code> transforms.
        </div>
        <label className="word-field">
          <span className="word-field-label">
            Word <span className="required">*</span>
          </span>
          <input
            type="text"
            value={text}
            required
            autoFocus
            spellCheck={false}
            placeholder="Groq  •  Corvane  •  PostgreSQL"
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        <div className="word-hint">
          Exact spelling and casing — e.g. <code>PostgreSQL</code> not <code>postgres</code>
        </div>
        {notice && <div className="notice in-dialog">✨ {notice}</div>}
        <div className="word-footer">
          <button type="button" className="plain-button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="accent-button">
            {editing ? 'Save Changes' : 'Add to Dictionary'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
