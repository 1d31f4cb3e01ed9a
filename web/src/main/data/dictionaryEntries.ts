// The dictionary's entries as the store keeps them: the record, the entries a
// store without a dictionary starts with, and the normalising of whatever the
// store file or an imported file holds into valid, de-duplicated entries.
// Every function is total: bad input gives null or an empty list.

export interface DictionaryEntry {
  id: string;
  word: string;
  enabled: boolean;
  createdAt: number;
  updatedAt: number;
}

const DEFAULT_TIME = 1700000000000;

const DEFAULT_WORDS: ReadonlyArray<readonly [string, string]> = [
  ['default-groq', 'Groq'],
  ['default-corvane', 'Corvane'],
  ['default-vscode', 'VS Code'],
];

/** A fresh copy of the entries used when the store holds no dictionary. */
export function defaultDictionary(): DictionaryEntry[] {
  return DEFAULT_WORDS.map(([id, word]) => ({
    id,
    word,
    enabled: true,
    createdAt: DEFAULT_TIME,
    updatedAt: DEFAULT_TIME,
  }));
}

function newId(): string {
  return globalThis.crypto.randomUUID();
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function finiteNumber(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

export function normaliseEntry(value: unknown): DictionaryEntry | null {
  if (!isRecord(value)) return null;
  if (typeof value.word !== 'string') return null;
  const word = value.word.trim();
  if (word === '') return null;
  const now = Date.now();
  return {
    id: typeof value.id === 'string' ? value.id : newId(),
    word,
    enabled: value.enabled !== false,
    createdAt: finiteNumber(value.createdAt) ?? now,
    updatedAt: finiteNumber(value.updatedAt) ?? now,
  };
}

/** Valid entries in order; the first of several words equal in lower case wins. */
export function normaliseEntries(list: unknown): DictionaryEntry[] {
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const out: DictionaryEntry[] = [];
  for (const raw of list) {
    const e = normaliseEntry(raw);
    if (!e) continue;
    const key = e.word.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(e);
  }
  return out;
}
