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

/** Lower-case, accents removed (NFD without U+0300…U+036F), white space runs as one blank, trimmed. */
export function normaliseText(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(COMBINING_MARKS, '').replace(WHITE_SPACE, ' ').trim();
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
  const tokens = q.split(' ');

  const scored: { record: T; score: number; time: number; index: number }[] = [];
  records.forEach((record, index) => {
    const fields: { text: string; weight: number }[] = [];
    for (const f of fieldsOf(record)) {
      if (!(f.weight > 0)) continue;
      const text = normaliseText(f.text);
      if (text !== '') fields.push({ text, weight: f.weight });
    }
    if (fields.length === 0) return;

    let score = 0;
    for (const token of tokens) {
      let value = 0;
      for (const f of fields) {
        const v = scoreToken(token, f.text) * f.weight;
        if (v > value) value = v;
      }
      if (value === 0) return;
      score += value;
    }
    for (const f of fields) if (f.text.includes(q)) score += 0.5 * f.weight;
    scored.push({ record, score, time: timeOf(record), index });
  });

  scored.sort((a, b) => b.score - a.score || b.time - a.time || a.index - b.index);
  return scored.map((s) => s.record);
}
