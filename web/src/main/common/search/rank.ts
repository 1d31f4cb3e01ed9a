// Smart search: typo-tolerant, weighted ranking shared by the list pages.
// Pure functions; rank() runs on the main page's event loop over a page's
// whole record list after each debounced query change, so the per-record work
// is kept to string scans and a bounded edit distance.

/** A text of a record to search in, with its weight (> 0 to count). */
export interface SearchField {
  text: string;
  weight: number;
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;
const WHITE_SPACE = /\s+/g;
// Printable ASCII and the ASCII white space; anything else takes the full path.
const NOT_PLAIN_ASCII = /[^\t-\r -~]/;
const NOT_SINGLE_BLANKS = /[^\S ]| {2}/;

/** Lower-case, accents removed (NFD without U+0300…U+036F), white space runs as one blank, trimmed. */
export function normaliseText(text: string): string {
  let s = text.toLowerCase();
  // Pure ASCII has nothing to decompose, and single blanks nothing to
  // collapse; skipping those passes changes no result and halves the cost.
  if (NOT_PLAIN_ASCII.test(s)) s = s.normalize('NFD').replace(COMBINING_MARKS, '');
  if (NOT_SINGLE_BLANKS.test(s)) s = s.replace(WHITE_SPACE, ' ');
  return s.trim();
}

/** How many edits a query token of this length may be away from a word. */
export function tokenTolerance(length: number): number {
  if (length <= 3) return 0;
  if (length <= 6) return 1;
  return 2;
}

let rowA = new Int32Array(64);
let rowB = new Int32Array(64);

/** Levenshtein distance over UTF-16 code units. */
export function editDistance(a: string, b: string): number {
  return boundedDistance(a, b, Math.max(a.length, b.length));
}

/**
 * Levenshtein distance of a and b when it is at most `max`; any value above
 * `max` when it is not (the scan stops as soon as every cell of a row
 * exceeds it).
 */
function boundedDistance(a: string, b: string, max: number): number {
  const n = b.length;
  if (rowA.length <= n) {
    rowA = new Int32Array(n + 1);
    rowB = new Int32Array(n + 1);
  }
  let prev = rowA;
  let cur = rowB;
  for (let j = 0; j <= n; j++) prev[j] = j;
  for (let i = 1; i <= a.length; i++) {
    cur[0] = i;
    let rowMin = i;
    const ca = a.charCodeAt(i - 1);
    for (let j = 1; j <= n; j++) {
      const sub = prev[j - 1] + (ca === b.charCodeAt(j - 1) ? 0 : 1);
      const del = prev[j] + 1;
      const ins = cur[j - 1] + 1;
      const v = sub < del ? (sub < ins ? sub : ins) : del < ins ? del : ins;
      cur[j] = v;
      if (v < rowMin) rowMin = v;
    }
    if (rowMin > max) return max + 1;
    const t = prev;
    prev = cur;
    cur = t;
  }
  return prev[n];
}

/** Score of a single word against a token, 0 when it is too far away. */
function wordScore(token: string, word: string, tolerance: number): number {
  if (word === '' || Math.abs(word.length - token.length) > tolerance + 1) return 0;
  const d = boundedDistance(token, word, tolerance);
  return d <= tolerance ? (1 - d / (token.length + 1)) * 0.8 : 0;
}

/**
 * Score of a normalised token against a normalised field text: 1 when the
 * field contains it anywhere, else the best fuzzy word match (at most 0.8),
 * else 0.
 */
export function scoreToken(token: string, field: string): number {
  if (token === '' || field === '') return 0;
  if (field.includes(token)) return 1;
  const tolerance = tokenTolerance(token.length);
  if (tolerance === 0) return 0;
  let best = 0;
  for (const word of field.split(' ')) {
    const s = wordScore(token, word, tolerance);
    if (s > best) best = s;
  }
  return best;
}

// Normalised field texts, kept across searches: a page ranks the same
// records again on every query change, and normalising and splitting the
// texts costs more than scoring them. Words are interned so that a token is
// scored once per distinct word and a field's score is a look-up per word.
interface Prepared {
  text: string;
  /** Ids of the words of `text` (split at its single blanks). */
  words: Int32Array;
}
const PREPARED_LIMIT = 300_000;
const prepared = new Map<string, Prepared>();
const wordIds = new Map<string, number>();
const wordList: string[] = [];

// The usable fields of one record list, flat: record kept[k] owns the fields
// start[k] … start[k+1]-1. Kept per list and fields function while the list
// holds the same records, so that typing a query does not prepare them again.
interface FieldTable {
  fieldsOf: unknown;
  records: readonly unknown[];
  kept: Int32Array;
  start: Int32Array;
  fields: Prepared[];
  weights: Float64Array;
}
let tables = new WeakMap<object, FieldTable>();

/** Forgets the normalised texts kept between searches (benchmarks measure a first search with it). */
export function clearSearchCache(): void {
  prepared.clear();
  wordIds.clear();
  wordList.length = 0;
  tables = new WeakMap();
}

function prepare(raw: string): Prepared {
  let p = prepared.get(raw);
  if (p !== undefined) return p;
  const text = normaliseText(raw);
  const parts = text === '' ? [] : text.split(' ');
  const words = new Int32Array(parts.length);
  for (let i = 0; i < parts.length; i++) {
    let id = wordIds.get(parts[i]);
    if (id === undefined) {
      id = wordList.length;
      wordList.push(parts[i]);
      wordIds.set(parts[i], id);
    }
    words[i] = id;
  }
  p = { text, words };
  prepared.set(raw, p);
  return p;
}

function sameRecords(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Fields with a weight above 0 that are not empty once normalised; records without any are left out. */
function fieldTable<T>(records: readonly T[], fieldsOf: (record: T) => readonly SearchField[]): FieldTable {
  const cached = tables.get(records);
  if (cached && cached.fieldsOf === fieldsOf && sameRecords(cached.records, records)) return cached;
  const kept: number[] = [];
  const start: number[] = [0];
  const fields: Prepared[] = [];
  const weights: number[] = [];
  for (let index = 0; index < records.length; index++) {
    const before = fields.length;
    for (const f of fieldsOf(records[index])) {
      if (!(f.weight > 0)) continue;
      const p = prepare(f.text);
      if (p.text === '') continue;
      fields.push(p);
      weights.push(f.weight);
    }
    if (fields.length > before) {
      kept.push(index);
      start.push(fields.length);
    }
  }
  const table: FieldTable = {
    fieldsOf,
    records: records.slice(),
    kept: Int32Array.from(kept),
    start: Int32Array.from(start),
    fields,
    weights: Float64Array.from(weights),
  };
  tables.set(records, table);
  return table;
}

/**
 * Normalises and indexes the records' texts ahead of the first search (for
 * example in idle time when a list page opens), so that the first query costs
 * what later ones do. Changes no result.
 */
export function prepareSearch<T>(records: readonly T[], fieldsOf: (record: T) => readonly SearchField[]): void {
  if (prepared.size > PREPARED_LIMIT) clearSearchCache();
  fieldTable(records, fieldsOf);
}

/**
 * A token's score against every known word: 1 when the word contains it,
 * else the fuzzy word score. A token holds no blank, so it occurs in a
 * normalised field exactly when it occurs in one of the field's words; a
 * field's token score is therefore the best of its words' scores.
 */
function wordScores(token: string): Float64Array {
  const tolerance = tokenTolerance(token.length);
  const scores = new Float64Array(wordList.length);
  for (let id = 0; id < wordList.length; id++) {
    const word = wordList[id];
    if (word.length >= token.length && word.includes(token)) scores[id] = 1;
    else if (tolerance > 0) scores[id] = wordScore(token, word, tolerance);
  }
  return scores;
}

function bestWordScore(words: Int32Array, scores: Float64Array): number {
  let best = 0;
  for (let j = 0; j < words.length; j++) {
    const s = scores[words[j]];
    if (s > best) best = s;
  }
  return best;
}

/**
 * Orders the records that match every token of the query, best first; equal
 * scores newest first; ties beyond that keep the given order. An empty query
 * returns the records as given.
 */
export function rank<T>(
  records: readonly T[],
  query: string,
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
): T[] {
  const q = normaliseText(query);
  if (q === '') return records.slice();
  if (prepared.size > PREPARED_LIMIT) clearSearchCache();

  const { kept, start, fields, weights } = fieldTable(records, fieldsOf);
  const tokenScores = q.split(' ').map(wordScores);
  // Exclusion is tried with the rarest token first so that most records are
  // dropped after one token; the score is still summed in query order.
  const order = tokenScores
    .map((ws, t) => ({ t, hits: ws.reduce((n, v) => (v > 0 ? n + 1 : n), 0) }))
    .sort((a, b) => a.hits - b.hits)
    .map((o) => o.t);
  const values = new Float64Array(tokenScores.length);

  const scored: { record: T; score: number; time: number; index: number }[] = [];
  candidates: for (let k = 0; k < kept.length; k++) {
    const from = start[k];
    const to = start[k + 1];
    for (const t of order) {
      const ws = tokenScores[t];
      let value = 0;
      for (let i = from; i < to; i++) {
        const v = bestWordScore(fields[i].words, ws) * weights[i];
        if (v > value) value = v;
      }
      if (value === 0) continue candidates;
      values[t] = value;
    }
    let score = 0;
    for (let t = 0; t < values.length; t++) score += values[t];
    for (let i = from; i < to; i++) if (fields[i].text.includes(q)) score += 0.5 * weights[i];
    const record = records[kept[k]];
    scored.push({ record, score, time: timeOf(record), index: kept[k] });
  }

  scored.sort((a, b) => b.score - a.score || b.time - a.time || a.index - b.index);
  return scored.map((s) => s.record);
}
