// The dictionary page's changes to the word list, as pure functions of the
// list: the word dialog's submit and the import of a dictionary file. Each
// gives the new list (none when nothing changes) and the notice to show.
import { importDictionary } from '../../engine/text';
import { normaliseEntries, type DictionaryEntry } from '../../data/dictionaryEntries';

export interface ListChange {
  /** The new list; absent when the list stays as it is. */
  list?: DictionaryEntry[];
  /** The notice to show; absent when there is none. */
  notice?: string;
  /** The word dialog may close. */
  close: boolean;
}

const sameWord = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/**
 * Submit of the word dialog: adds `text` (trimmed) as a new first entry, or
 * renames the entry `editingId`. A word that another entry already has,
 * ignoring case, is refused with a notice and the dialog stays open.
 */
export function submitWord(
  list: readonly DictionaryEntry[],
  editingId: string | null,
  text: string,
  now: number,
  newId: () => string = () => crypto.randomUUID(),
): ListChange {
  const word = text.trim();
  if (word === '') return { close: false };
  if (list.some((e) => e.id !== editingId && sameWord(e.word, word)))
    return { notice: `"${word}" is already in your dictionary`, close: false };
  if (editingId !== null) {
    return {
      list: list.map((e) => (e.id === editingId ? { ...e, word, updatedAt: now } : e)),
      notice: `Updated "${word}"`,
      close: true,
    };
  }
  const entry: DictionaryEntry = {
    id: newId(),
    word,
    enabled: true,
    createdAt: now,
    updatedAt: now,
  };
  return { list: [entry, ...list], notice: `Added "${word}" to dictionary`, close: true };
}

/**
 * Merges the words of a dictionary file in front of the list: the file's
 * valid words that the list lacks (ignoring case), in file order. An
 * imported entry whose id the list (or an earlier imported entry) already
 * uses gets a new id, so that editing or deleting one word never touches
 * another.
 */
export function importWords(
  list: readonly DictionaryEntry[],
  fileText: string,
  newId: () => string = () => crypto.randomUUID(),
): Omit<ListChange, 'close'> {
  const { valid } = importDictionary(fileText);
  if (valid.length === 0) return { notice: 'No valid dictionary words found in file' };
  const words = new Set(list.map((e) => e.word.toLowerCase()));
  const ids = new Set(list.map((e) => e.id));
  const fresh: DictionaryEntry[] = [];
  for (const e of valid) {
    if (words.has(e.word.toLowerCase())) continue;
    const id = ids.has(e.id) ? newId() : e.id;
    ids.add(id);
    fresh.push({ ...e, id });
  }
  const n = fresh.length;
  if (n === 0) return { notice: 'All imported words already exist' };
  return {
    list: normaliseEntries([...fresh, ...list]),
    notice: n === 1 ? 'Imported 1 word' : `Imported ${n} words`,
  };
}
