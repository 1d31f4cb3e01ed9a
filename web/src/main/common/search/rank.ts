// Smart search: typo-tolerant, weighted ranking shared by the list pages.
// Pure functions; rank() runs on the main page's event loop over a page's
// whole record list after each debounced query change, so its work is kept
// to the records that can match: the words are scored once each (string
// scans and a bounded edit distance), and a word → fields index built in idle
// time leads to the records holding them.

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
// A prepared text is only its word ids, kept in one pool (text f owns
// pool[textStart[f]] … pool[textStart[f+1]-1]): its normalised form is its
// words joined by blanks, so neither that string nor an array per text is
// kept, which halves the memory a large history costs.
const PREPARED_LIMIT = 300_000;
const prepared = new Map<string, number>();
const wordIds = new Map<string, number>();
const wordList: string[] = [];
let pool = new Int32Array(1 << 16);
let poolUsed = 0;
let textStart = new Int32Array(1 << 12);
let textCount = 0;

// The usable fields of one record list, flat: record kept[k] owns the fields
// start[k] … start[k+1]-1, each a prepared text id. Kept per list and fields
// function while the list holds the same records, so that typing a query does
// not prepare them again.
interface FieldTable {
  fieldsOf: unknown;
  records: readonly unknown[];
  kept: Int32Array;
  start: Int32Array;
  fields: Int32Array;
  weights: Float64Array;
  /** The time stamps of the kept records by the function `timeOf`, when the table was given one. */
  timeOf: unknown;
  times: Float64Array | null;
  /**
   * Per word id w below postingStart.length - 1, the fields (indices into
   * `fields`, ascending, each once) that hold that word:
   * postingList[postingStart[w]] … postingList[postingStart[w+1]-1]. A
   * token matches exactly the fields of the words it scores above 0
   * against, so a query visits only those instead of every record.
   */
  postingStart: Int32Array;
  postingList: Int32Array;
  /** The kept record k of each field. */
  owner: Int32Array;
}
let tables = new WeakMap<object, FieldTable>();
// Counts clearSearchCache calls: a table half built before one holds ids of
// the pool that was dropped.
let generation = 0;

/** Forgets the normalised texts kept between searches (benchmarks measure a first search with it). */
export function clearSearchCache(): void {
  prepared.clear();
  wordIds.clear();
  wordList.length = 0;
  pool = new Int32Array(1 << 16);
  poolUsed = 0;
  textStart = new Int32Array(1 << 12);
  textCount = 0;
  tables = new WeakMap();
  generation++;
}

function grown(array: Int32Array<ArrayBuffer>, needed: number): Int32Array<ArrayBuffer> {
  if (needed <= array.length) return array;
  const next = new Int32Array(Math.max(needed, Math.ceil(array.length * 1.5)));
  next.set(array);
  return next;
}

/** The id of the prepared text of `raw`; a text without words has none (-1). */
function prepare(raw: string): number {
  const known = prepared.get(raw);
  if (known !== undefined) return known;
  const text = normaliseText(raw);
  let id = -1;
  if (text !== '') {
    const parts = text.split(' ');
    pool = grown(pool, poolUsed + parts.length);
    textStart = grown(textStart, textCount + 2);
    id = textCount++;
    textStart[id] = poolUsed;
    for (const part of parts) {
      let w = wordIds.get(part);
      if (w === undefined) {
        w = wordList.length;
        wordList.push(part);
        wordIds.set(part, w);
      }
      pool[poolUsed++] = w;
    }
    textStart[id + 1] = poolUsed;
  }
  prepared.set(raw, id);
  return id;
}

/**
 * Whether a prepared text holds the whole query `q` (its tokens `tokens`),
 * decided on word ids: with one token, exactly when one of the text's words
 * contains it (its word score is 1); with more, when a word ends with the
 * first token, the next words are the middle tokens and the word after them
 * starts with the last one, since the query's blanks must fall on the text's.
 */
function wholeQueryTest(
  tokens: readonly string[],
  firstScores: Float64Array,
): (text: number) => boolean {
  const n = tokens.length;
  if (n === 1) return (text) => bestWordScore(text, firstScores) === 1;
  const middle: number[] = [];
  for (let t = 1; t < n - 1; t++) {
    const id = wordIds.get(tokens[t]);
    if (id === undefined) return () => false;
    middle.push(id);
  }
  const first = tokens[0];
  const last = tokens[n - 1];
  const endsFirst = new Uint8Array(wordList.length);
  const startsLast = new Uint8Array(wordList.length);
  for (let id = 0; id < wordList.length; id++) {
    if (wordList[id].endsWith(first)) endsFirst[id] = 1;
    if (wordList[id].startsWith(last)) startsLast[id] = 1;
  }
  return (text) => {
    const end = textStart[text + 1];
    for (let j = textStart[text]; j + n - 1 < end; j++) {
      if (endsFirst[pool[j]] === 0) continue;
      let k = 0;
      while (k < middle.length && pool[j + 1 + k] === middle[k]) k++;
      if (k === middle.length && startsLast[pool[j + n - 1]] === 1) return true;
    }
    return false;
  };
}

function sameRecords(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function cachedTable<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
): FieldTable | undefined {
  const cached = tables.get(records);
  return cached && cached.fieldsOf === fieldsOf && sameRecords(cached.records, records)
    ? cached
    : undefined;
}

/** Fields whose postings one step takes, per record a step would add. */
const POSTING_STEP = 8;

/**
 * Builds the field table of `records` a stretch at a time: the fields with a
 * weight above 0 that are not empty once normalised; records without any
 * are left out. finish() puts the table in place for rank().
 */
function tableBuilder<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf?: (record: T) => number,
) {
  const built = generation;
  const kept: number[] = [];
  const start: number[] = [0];
  const fields: number[] = [];
  const weights: number[] = [];
  const times: number[] = [];
  const owner: number[] = [];
  let index = 0;
  // Once every record is in, the postings are counted and then filled, a
  // stretch of fields at a time (two passes, one flat array, no array per word).
  let words = 0;
  let phase: 'count' | 'fill' | 'done' = 'count';
  let postingStart = new Int32Array(0);
  let postingList = new Int32Array(0);
  let fill = new Int32Array(0);
  let lastField = new Int32Array(0);
  let cursor = 0;
  /** Takes the words of up to `budget` fields; true once both passes are done. */
  const post = (budget: number): boolean => {
    if (phase === 'count' && cursor === 0) {
      words = wordList.length;
      postingStart = new Int32Array(words + 1);
      lastField = new Int32Array(words).fill(-1);
    }
    while (phase !== 'done') {
      const end = Math.min(fields.length, cursor + budget);
      budget -= end - cursor;
      for (; cursor < end; cursor++) {
        const id = fields[cursor];
        for (let j = textStart[id], to = textStart[id + 1]; j < to; j++) {
          const w = pool[j];
          if (lastField[w] === cursor) continue;
          lastField[w] = cursor;
          if (phase === 'fill') postingList[fill[w]++] = cursor;
          else postingStart[w + 1]++;
        }
      }
      if (cursor < fields.length) return false;
      if (phase === 'fill') {
        phase = 'done';
        break;
      }
      for (let w = 0; w < words; w++) postingStart[w + 1] += postingStart[w];
      postingList = new Int32Array(postingStart[words]);
      fill = postingStart.slice(0, words);
      lastField.fill(-1);
      cursor = 0;
      phase = 'fill';
      if (budget <= 0 && fields.length > 0) return false;
    }
    return true;
  };
  return {
    current: () => built === generation,
    /** Adds the next `count` records (or their postings); true once all is in. */
    add(count: number): boolean {
      const end = Math.min(records.length, index + count);
      for (; index < end; index++) {
        const before = fields.length;
        for (const f of fieldsOf(records[index])) {
          if (!(f.weight > 0)) continue;
          const id = prepare(f.text);
          if (id < 0) continue;
          fields.push(id);
          weights.push(f.weight);
          owner.push(kept.length);
        }
        if (fields.length > before) {
          kept.push(index);
          if (timeOf) times.push(timeOf(records[index]));
          start.push(fields.length);
        }
      }
      return index >= records.length && post(count * POSTING_STEP);
    },
    finish(): FieldTable {
      const table: FieldTable = {
        fieldsOf,
        records: records.slice(),
        kept: Int32Array.from(kept),
        start: Int32Array.from(start),
        fields: Int32Array.from(fields),
        weights: Float64Array.from(weights),
        timeOf,
        times: timeOf ? Float64Array.from(times) : null,
        postingStart,
        postingList,
        owner: Int32Array.from(owner),
      };
      tables.set(records, table);
      return table;
    },
  };
}

function fieldTable<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
): FieldTable {
  const cached = cachedTable(records, fieldsOf);
  if (cached) return cached;
  const builder = tableBuilder(records, fieldsOf, timeOf);
  while (!builder.add(Infinity));
  return builder.finish();
}

/**
 * The preparation of a search over `records` in steps, for idle time: each
 * step(count) normalises and indexes the texts of the next `count` records,
 * then the postings of 8 × `count` fields a pass (two passes); the step that
 * ends the last pass puts the list's table in place, and from
 * then on step() returns true at once. A query meanwhile finishes the work
 * itself. With the `timeOf` that rank() will be given, the records' time
 * stamps are kept too, so a query need not read its matches' records to
 * order them (the records must not change while the list holds them, as
 * for their texts). Changes no result.
 */
export function searchPreparation<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf?: (record: T) => number,
): { step: (count: number) => boolean } {
  let builder: ReturnType<typeof tableBuilder<T>> | null = null;
  return {
    step(count) {
      if (cachedTable(records, fieldsOf)) return true;
      if (prepared.size > PREPARED_LIMIT) clearSearchCache();
      if (!builder || !builder.current()) builder = tableBuilder(records, fieldsOf, timeOf);
      if (!builder.add(count)) return false;
      builder.finish();
      builder = null;
      return true;
    },
  };
}

/**
 * Normalises and indexes the records' texts ahead of the first search, so
 * that the first query costs what later ones do. Changes no result.
 */
export function prepareSearch<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf?: (record: T) => number,
): void {
  searchPreparation(records, fieldsOf, timeOf).step(Infinity);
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

function bestWordScore(text: number, scores: Float64Array): number {
  let best = 0;
  for (let j = textStart[text], end = textStart[text + 1]; j < end; j++) {
    const s = scores[pool[j]];
    if (s > best) best = s;
  }
  return best;
}

/** Distinct scores up to which the matches are grouped by score instead of sorted at once. */
const SCORE_GROUPS_LIMIT = 64;

/**
 * The positions 0 … count-1 ordered by score (highest first), then time
 * (newest first), then position. Scores take few distinct values and a
 * page's list is mostly newest first already, so the matches are grouped by
 * score in position order and a group is sorted only when its times are not
 * already in order; the outcome is the full sort's.
 */
function sortedMatches(score: Float64Array, time: Float64Array, count: number): Uint32Array {
  const byOrder = (a: number, b: number) => score[b] - score[a] || time[b] - time[a] || a - b;
  const positions = new Uint32Array(count);
  // The distinct scores, found by a scan of the few known ones (a look-up
  // by number would box every score).
  const distinct = new Float64Array(SCORE_GROUPS_LIMIT);
  let groups = 0;
  const group = new Int32Array(count);
  let g = 0;
  for (let i = 0; i < count; i++) {
    const value = score[i];
    if (groups === 0 || distinct[g] !== value) {
      g = 0;
      while (g < groups && distinct[g] !== value) g++;
      if (g === groups) {
        if (groups === SCORE_GROUPS_LIMIT || value !== value) {
          for (let p = 0; p < count; p++) positions[p] = p;
          return positions.sort(byOrder);
        }
        distinct[groups++] = value;
      }
    }
    group[i] = g;
  }
  const scores = Array.from(distinct.subarray(0, groups)).sort((a, b) => b - a);
  const at = new Int32Array(scores.length + 1);
  for (let i = 0; i < count; i++) at[group[i] + 1]++;
  // Group g's place in the output, highest score first.
  const rank = new Int32Array(scores.length);
  for (let r = 0; r < scores.length; r++) rank[distinct.indexOf(scores[r])] = r;
  const size = new Int32Array(scores.length);
  for (let g = 0; g < scores.length; g++) size[rank[g]] = at[g + 1];
  const begin = new Int32Array(scores.length + 1);
  for (let r = 0; r < scores.length; r++) begin[r + 1] = begin[r] + size[r];
  const fill = begin.slice(0, scores.length);
  for (let i = 0; i < count; i++) positions[fill[rank[group[i]]]++] = i;
  for (let r = 0; r < scores.length; r++) {
    const from = begin[r];
    const to = begin[r + 1];
    let ordered = true;
    for (let p = from + 1; p < to && ordered; p++)
      // Same score, and positions ascending: in order unless a time rises.
      ordered = !(time[positions[p]] - time[positions[p - 1]] > 0);
    if (!ordered) positions.subarray(from, to).sort(byOrder);
  }
  return positions;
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

  const table = fieldTable(records, fieldsOf, timeOf);
  const { kept, start, fields, weights, postingStart, postingList, owner } = table;
  const indexedWords = postingStart.length - 1;
  const times = table.timeOf === timeOf ? table.times : null;
  const tokens = q.split(' ');
  const tokenScores = tokens.map(wordScores);
  // A record can only match when one of its fields holds a word the token
  // scores above 0 against; those fields, per token, are the postings of
  // such words. Exclusion is tried with the token of the fewest such fields
  // first, only the records of its fields are visited, and its field scores
  // (the best of their words') come from the postings; the score is still
  // summed in query order.
  const reach = tokenScores.map((ws) => {
    let n = 0;
    for (let w = 0; w < indexedWords; w++)
      if (ws[w] > 0) n += postingStart[w + 1] - postingStart[w];
    return n;
  });
  const order = tokens.map((_, t) => t).sort((a, b) => reach[a] - reach[b]);
  const rarest = order[0];
  const rarestScores = tokenScores[rarest];
  // The records of those fields, each once, in list order (a natural sort
  // only when several words' postings were merged).
  const seen = new Uint8Array(kept.length);
  const candidates = new Int32Array(reach[rarest]);
  let candidateCount = 0;
  let inOrder = true;
  const rarestBest = new Float64Array(fields.length);
  for (let w = 0; w < indexedWords; w++) {
    const s = rarestScores[w];
    if (!(s > 0)) continue;
    for (let p = postingStart[w], to = postingStart[w + 1]; p < to; p++) {
      const i = postingList[p];
      if (s > rarestBest[i]) rarestBest[i] = s;
      const k = owner[i];
      if (seen[k] === 1) continue;
      seen[k] = 1;
      if (candidateCount > 0 && k < candidates[candidateCount - 1]) inOrder = false;
      candidates[candidateCount++] = k;
    }
  }
  const visited = candidates.subarray(0, candidateCount);
  if (!inOrder) visited.sort();
  const values = new Float64Array(tokenScores.length);
  // With one token a field holds the whole query exactly when its best word
  // score is 1 (rarestBest).
  const holdsQuery = tokens.length === 1 ? null : wholeQueryTest(tokens, tokenScores[0]);

  // The matches as parallel typed arrays (record index, score, time), in
  // list order, and sorted as positions into them: no object per match.
  const matchIndex = new Int32Array(reach[order[0]]);
  const matchScore = new Float64Array(matchIndex.length);
  const matchTime = new Float64Array(matchIndex.length);
  let count = 0;
  candidates: for (let c = 0; c < visited.length; c++) {
    const k = visited[c];
    const from = start[k];
    const to = start[k + 1];
    for (let o = 0; o < order.length; o++) {
      const t = order[o];
      const ws = tokenScores[t];
      let value = 0;
      for (let i = from; i < to; i++) {
        const v = (t === rarest ? rarestBest[i] : bestWordScore(fields[i], ws)) * weights[i];
        if (v > value) value = v;
      }
      if (value === 0) continue candidates;
      values[t] = value;
    }
    let score = 0;
    for (let t = 0; t < values.length; t++) score += values[t];
    for (let i = from; i < to; i++)
      if (holdsQuery ? holdsQuery(fields[i]) : rarestBest[i] === 1) score += 0.5 * weights[i];
    matchIndex[count] = kept[k];
    matchScore[count] = score;
    matchTime[count] = times ? times[k] : timeOf(records[kept[k]]);
    count++;
  }

  const positions = sortedMatches(matchScore, matchTime, count);
  const out = new Array<T>(count);
  for (let i = 0; i < count; i++) out[i] = records[matchIndex[positions[i]]];
  return out;
}
