// Smart search: typo-tolerant, weighted ranking shared by the list pages.
// Pure functions; a query (rank(), or a list's preparation's order(), which
// the list pages use) runs on the main page's event loop over a page's whole
// record list after each debounced query change, so its work is kept to the
// records that can match: the words are scored once each (string scans and a
// bounded edit distance), a word → fields index built in idle time leads to
// the records holding them, and the matches come out as record indices.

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
// kept, which halves the memory a large history costs. The pool holds 16-bit
// units: a word id below WIDE_WORD is one unit, a larger one two (see
// putWord), so the frequent words, which come first and so have the low ids,
// cost two bytes each however large the vocabulary grows, and every reader
// sees one kind of array. Past PREPARED_LIMIT
// texts (edited and deleted records leave theirs behind) everything is
// dropped and each list indexed again, so the limit lies well above what
// the lists of a large history hold together: 250,000 transcriptions,
// 20,000 chat sessions and 20,000 transforms are about 360,000 texts.
const PREPARED_LIMIT = 1_000_000;
const prepared = new Map<string, number>();
const wordIds = new Map<string, number>();
const wordList: string[] = [];
let pool = new Uint16Array(1 << 16);
let poolUsed = 0;
let textStart = new Int32Array(1 << 12);
let textCount = 0;

/** Word ids from this one on take two pool units: 0x8000 | the high 15 bits, then the low 16. */
const WIDE_WORD = 0x8000;

/** Appends word id `w` to the pool (room for two units must be there). */
function putWord(w: number): void {
  if (w < WIDE_WORD) {
    pool[poolUsed++] = w;
  } else {
    pool[poolUsed++] = WIDE_WORD | (w >>> 16);
    pool[poolUsed++] = w & 0xffff;
  }
}

/** The word id whose units begin at pool[j]. */
function wordAt(j: number): number {
  const u = pool[j];
  return u < WIDE_WORD ? u : ((u & 0x7fff) << 16) | pool[j + 1];
}

/** The pool units of the word that begins with unit `u`. */
function wordUnits(u: number): number {
  return u < WIDE_WORD ? 1 : 2;
}

// The usable fields of one record list, flat: record kept[k] owns the fields
// start[k] … start[k+1]-1, each a prepared text id. Kept per list and fields
// function while the list holds the same records, so that typing a query does
// not prepare them again. A large history holds hundreds of thousands of
// fields, so each array takes the narrowest type that keeps every value
// exactly, and one that would only repeat another (the indices 0, 1, 2, …)
// is left out or shared.
interface FieldTable {
  fieldsOf: unknown;
  records: readonly unknown[];
  /** The list index of each kept record; null when every record is kept (k is its own index). */
  kept: Int32Array | null;
  start: Int32Array;
  fields: Int32Array;
  /** Float32 when every weight is a Float32 value (the pages' weights are), else Float64. */
  weights: Float32Array | Float64Array;
  /** The time stamps of the kept records by the function `timeOf`, when the table was given one. */
  timeOf: unknown;
  times: Float64Array | null;
  /**
   * Per word id w below postingStart.length - 1, the fields (indices into
   * `fields`, ascending, each once) that hold that word, as varints (see
   * writeVarint) in postingList[postingStart[w]] … [postingStart[w+1]-1]:
   * none when no field holds it, else their count, then the first field + 1
   * and each next field's distance from the one before. A frequent word's
   * fields lie close together, so most of them take one byte instead of
   * four. A token matches exactly the fields of the words it scores above 0
   * against, so a query visits only those instead of every record.
   */
  postingStart: Int32Array;
  postingList: Uint8Array;
  /**
   * For a table of a few records (a list's front), whose postings are kept
   * for its own words only: the word id of each posting slot w. Null when
   * slot w is word w.
   */
  postingWords: Int32Array | null;
  /** The kept record k of each field; `start` itself when each record has one field (k = i). */
  owner: Int32Array;
  /** The generation of the pool whose text ids the table holds. */
  built: number;
  /**
   * Some of the table's records have given up their texts since it was built
   * (see keepSearchWithoutTexts): the table can be kept, never built again.
   */
  sealed: boolean;
  /**
   * A query's scratch, all 0 between queries (each query clears what it
   * set): per field the best word score for the query's rarest token, as an
   * index into that query's few distinct scores (see collectCandidates), per
   * kept record whether that token reached it. Kept with the table so that a
   * query allocates nothing in proportion to the whole list.
   */
  best: Uint8Array;
  seen: Uint8Array;
}
let tables = new WeakMap<object, FieldTable>();
// Counts clearSearchCache calls: a table half built before one holds ids of
// the pool that was dropped.
let generation = 0;

/**
 * The index of one prepared list: its table, or, for a list that has only
 * gained records at its front since an earlier list was indexed (each
 * dictation makes the transcripts such a list), a small table of those
 * front records with the earlier list's table unchanged behind it: `base`
 * holds the list's records from index front.records.length on. So a new
 * dictation costs a table of the records added since the last full build,
 * not one of the whole history.
 */
interface ListIndex {
  front: FieldTable | null;
  base: FieldTable;
}
let listIndices = new WeakMap<object, ListIndex>();
// The indices the next list may extend: per fields function the newest,
// held (the list a dictation replaces is gone by the time the new one is
// prepared, a few seconds later), then a few older ones, newest first, only
// while their lists live.
let latestIndices = new WeakMap<object, ListIndex>();
let recentIndices: WeakRef<ListIndex>[] = [];
const RECENT_INDICES = 4;
/** Front records up to which a list keeps an earlier table behind its own; past them it is indexed whole. */
const FRONT_LIMIT = 4096;

/** Forgets the normalised texts kept between searches (benchmarks measure a first search with it). */
export function clearSearchCache(): void {
  prepared.clear();
  wordIds.clear();
  wordList.length = 0;
  pool = new Uint16Array(1 << 16);
  poolUsed = 0;
  textStart = new Int32Array(1 << 12);
  textCount = 0;
  tables = new WeakMap();
  listIndices = new WeakMap();
  latestIndices = new WeakMap();
  recentIndices = [];
  generation++;
}

/**
 * The bytes of the typed arrays the search index holds: the shared word pool
 * and text offsets, and the tables of the given record lists (benchmarks
 * print it).
 */
export function searchIndexBytes(lists: readonly (readonly unknown[])[]): number {
  const arrays = new Set<ArrayBufferView>([pool, textStart]);
  for (const records of lists) {
    const index = listIndices.get(records);
    const table = tables.get(records);
    for (const t of index ? [index.front, index.base] : [table])
      if (t) for (const value of Object.values(t)) if (ArrayBuffer.isView(value)) arrays.add(value);
  }
  let bytes = 0;
  for (const array of arrays) bytes += array.byteLength;
  return bytes;
}

type Growable = Uint16Array<ArrayBuffer> | Int32Array<ArrayBuffer>;

/** A copy of `array` with room for `length` elements (its first `length` when it is longer). */
function resized<A extends Growable>(array: A, length: number): A {
  const next = (
    array instanceof Uint16Array ? new Uint16Array(length) : new Int32Array(length)
  ) as A;
  next.set(array.subarray(0, Math.min(length, array.length)));
  return next;
}

/** `array`, or a copy half as large again when fewer than `needed` elements fit. */
function grown<A extends Growable>(array: A, needed: number): A {
  if (needed <= array.length) return array;
  return resized(array, Math.max(needed, Math.ceil(array.length * 1.5)));
}

/**
 * `array` with its spare room cut to a sixteenth of `used` once it holds
 * more than an eighth spare: growing by half leaves up to a third of a large
 * pool unused, and the margin lets the records of the next days in without
 * a copy.
 */
function trimmed<A extends Growable>(array: A, used: number): A {
  if (array.length - used <= used / 8 + 4096) return array;
  return resized(array, used + Math.ceil(used / 16) + 4096);
}

/** The id of the prepared text of `raw`; a text without words has none (-1). */
function prepare(raw: string): number {
  const known = prepared.get(raw);
  if (known !== undefined) return known;
  const text = normaliseText(raw);
  let id = -1;
  if (text !== '') {
    const parts = text.split(' ');
    pool = grown(pool, poolUsed + 2 * parts.length);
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
      putWord(w);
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
    for (let j = textStart[text]; j < end; j += wordUnits(pool[j])) {
      if (endsFirst[wordAt(j)] === 0) continue;
      let at = j + wordUnits(pool[j]);
      let k = 0;
      for (; k < middle.length && at < end && wordAt(at) === middle[k]; k++)
        at += wordUnits(pool[at]);
      if (k === middle.length && at < end && startsLast[wordAt(at)] === 1) return true;
    }
    return false;
  };
}

/** Whether `records` holds, from `at` on, exactly the records of `held` (compared by identity). */
function holdsAt(records: readonly unknown[], at: number, held: readonly unknown[]): boolean {
  for (let i = 0; i < held.length; i++) if (records[at + i] !== held[i]) return false;
  return true;
}

function sameRecords(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && holdsAt(a, 0, b);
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

/** Bytes of `n` (0 ≤ n < 2³¹) as a varint: 7 bits a byte, low bits first, the top bit set on all but the last. */
function varintLength(n: number): number {
  return n < 0x80 ? 1 : n < 0x4000 ? 2 : n < 0x200000 ? 3 : n < 0x10000000 ? 4 : 5;
}

/** Writes `n` as a varint at bytes[at]; returns where the next value goes. */
function writeVarint(bytes: Uint8Array, at: number, n: number): number {
  for (; n >= 0x80; n >>>= 7) bytes[at++] = (n & 0x7f) | 0x80;
  bytes[at] = n;
  return at + 1;
}

/** The varint at bytes[at]. Hot loops decode inline, the same way. */
function varintAt(bytes: Uint8Array, at: number): number {
  let b = bytes[at];
  let n = b & 0x7f;
  for (let shift = 7; b >= 0x80; shift += 7) {
    b = bytes[++at];
    n |= (b & 0x7f) << shift;
  }
  return n;
}

/** The weights as Float32 when that holds each of them exactly (a product with one is then the same). */
function compactWeights(weights: readonly number[]): Float32Array | Float64Array {
  const narrow = Float32Array.from(weights);
  for (let i = 0; i < weights.length; i++)
    if (narrow[i] !== weights[i]) return Float64Array.from(weights);
  return narrow;
}

/**
 * Builds the field table of `records` a stretch at a time: the fields with a
 * weight above 0 that are not empty once normalised; records without any
 * are left out. finish() puts the table in place for rank(). With
 * `ownWords`, the postings have a slot for each word the records hold
 * rather than for each known word, so a table of a few records costs in
 * proportion to them alone.
 */
function tableBuilder<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf?: (record: T) => number,
  ownWords = false,
  growing = false,
) {
  const built = generation;
  const kept: number[] = [];
  const start: number[] = [0];
  const fields: number[] = [];
  const weights: number[] = [];
  const times: number[] = [];
  const owner: number[] = [];
  let index = 0;
  // Once every record is in, the postings are measured and then written, a
  // stretch of fields at a time (two passes, one flat array, no array per
  // word). Per word: the last field seen to hold it (its next distance is
  // from there) and, while measuring, its field count, then where its next
  // distance goes.
  let words = 0;
  let phase: 'count' | 'fill' | 'done' = 'count';
  let postingStart = new Int32Array(0);
  let postingList = new Uint8Array(0);
  let fill = new Int32Array(0);
  let lastField = new Int32Array(0);
  let cursor = 0;
  // With ownWords: the slot of each word id, and the word id of each slot.
  let slotOf: Map<number, number> | null = null;
  let postingWords: Int32Array | null = null;
  /** Takes the words of up to `budget` fields; true once both passes are done. */
  const post = (budget: number): boolean => {
    if (phase === 'count' && cursor === 0) {
      words = wordList.length;
      if (ownWords) {
        slotOf = new Map();
        const ids: number[] = [];
        for (const id of fields)
          for (let j = textStart[id], to = textStart[id + 1]; j < to; j += wordUnits(pool[j])) {
            const w = wordAt(j);
            if (!slotOf.has(w)) slotOf.set(w, ids.push(w) - 1);
          }
        postingWords = Int32Array.from(ids);
        words = ids.length;
      }
      postingStart = new Int32Array(words + 1);
      fill = new Int32Array(words);
      lastField = new Int32Array(words).fill(-1);
    }
    while (phase !== 'done') {
      const end = Math.min(fields.length, cursor + budget);
      budget -= end - cursor;
      for (; cursor < end; cursor++) {
        const id = fields[cursor];
        for (let j = textStart[id], to = textStart[id + 1]; j < to; j++) {
          let w = pool[j];
          if (w >= WIDE_WORD) w = ((w & 0x7fff) << 16) | pool[++j];
          if (slotOf) w = slotOf.get(w)!;
          if (lastField[w] === cursor) continue;
          const distance = cursor - lastField[w];
          lastField[w] = cursor;
          if (phase === 'fill') {
            fill[w] = writeVarint(postingList, fill[w], distance);
          } else {
            postingStart[w + 1] += varintLength(distance);
            fill[w]++;
          }
        }
      }
      if (cursor < fields.length) return false;
      if (phase === 'fill') {
        phase = 'done';
        break;
      }
      // Each word with fields gets its count first; the distances follow it.
      for (let w = 0; w < words; w++) {
        if (fill[w] > 0) postingStart[w + 1] += varintLength(fill[w]);
        postingStart[w + 1] += postingStart[w];
      }
      postingList = new Uint8Array(postingStart[words]);
      for (let w = 0; w < words; w++)
        fill[w] =
          fill[w] > 0 ? writeVarint(postingList, postingStart[w], fill[w]) : postingStart[w];
      lastField.fill(-1);
      cursor = 0;
      phase = 'fill';
      if (budget <= 0 && fields.length > 0) return false;
    }
    return true;
  };
  return {
    current: () => built === generation,
    /** With `growing`: no more records will be pushed onto the list; its postings may be written. */
    close(): void {
      growing = false;
    },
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
      return index >= records.length && !growing && post(count * POSTING_STEP);
    },
    finish(): FieldTable {
      // The pool takes no more texts for this list: give back its spare room.
      pool = trimmed(pool, poolUsed);
      textStart = trimmed(textStart, textCount + 1);
      const startArray = Int32Array.from(start);
      const table: FieldTable = {
        fieldsOf,
        records: records.slice(),
        kept: kept.length === records.length ? null : Int32Array.from(kept),
        start: startArray,
        fields: Int32Array.from(fields),
        weights: compactWeights(weights),
        timeOf,
        times: timeOf ? Float64Array.from(times) : null,
        postingStart,
        postingList,
        postingWords,
        owner: fields.length === kept.length ? startArray : Int32Array.from(owner),
        built,
        sealed: false,
        best: new Uint8Array(fields.length),
        seen: new Uint8Array(kept.length),
      };
      // Written once here, in idle time, so that the first query does not
      // wait for the system to map the scratch's pages in.
      table.best.fill(0);
      table.seen.fill(0);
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

/** A search over one record list, prepared ahead and then queried. */
export interface SearchPreparation {
  /**
   * Normalises and indexes the texts of the next `count` records, or takes
   * the postings of 8 × `count` fields a pass (two passes); true once the
   * list's table is in place, and from then on at once.
   */
  step(count: number): boolean;
  /**
   * The indices into the list of the records that match `query`, in rank()'s
   * order; null for an empty query (every record, in the list's order).
   * Finishes the preparation first when it is not done.
   */
  order(query: string): Int32Array | null;
}

/**
 * The preparation of a search over `records` in steps, for idle time, and
 * the queries over it. With the `timeOf` that the queries order by, the
 * records' time stamps are kept too, so a query need not read its matches'
 * records to order them. A list that only has records added at its front
 * since the list prepared last (or one of the few before it, while they are
 * in use) keeps that list's table and indexes just the records in front.
 * The records must not change while the list holds them (as for their
 * texts): unlike rank(), a query does not compare the list with the one the
 * table was built from. Changes no result.
 */
export function searchPreparation<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf?: (record: T) => number,
): SearchPreparation {
  return preparationOf(records, fieldsOf, timeOf, true);
}

/** Whether `index`'s tables hold ids of the current pool. */
function indexCurrent(index: ListIndex): boolean {
  return index.base.built === generation && (index.front?.built ?? generation) === generation;
}

/** The current index of exactly these records by `fieldsOf`, if there is one. */
function knownIndex<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
): ListIndex | null {
  const index = listIndices.get(records);
  if (index && indexCurrent(index) && index.base.fieldsOf === fieldsOf) {
    const { front, base } = index;
    const behind = front ? front.records.length : 0;
    if (
      records.length === behind + base.records.length &&
      (!front || holdsAt(records, 0, front.records)) &&
      holdsAt(records, behind, base.records)
    )
      return index;
  }
  const table = cachedTable(records, fieldsOf);
  return table ? { front: null, base: table } : null;
}

/**
 * A remembered index that `records` extends at its front: the table of its
 * base and how many records lie in front of it; null when there is none or
 * the front would be too large to keep apart (the list is then indexed
 * whole, which folds the front in).
 */
function extensionOf<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: ((record: T) => number) | undefined,
): { base: FieldTable; frontLength: number } | null {
  const latest = latestIndices.get(fieldsOf);
  for (const index of [latest, ...recentIndices.map((ref) => ref.deref())]) {
    if (!index || !indexCurrent(index)) continue;
    const { front, base } = index;
    if (base.fieldsOf !== fieldsOf || base.timeOf !== timeOf) continue;
    const behind = records.length - base.records.length;
    const added = behind - (front ? front.records.length : 0);
    if (added < 0) continue;
    // A sealed base cannot be indexed again: its front grows instead.
    if (!base.sealed && (behind > FRONT_LIMIT || behind > base.records.length / 4)) continue;
    if (
      (!front || holdsAt(records, added, front.records)) &&
      holdsAt(records, behind, base.records)
    )
      return { base, frontLength: behind };
  }
  return null;
}

// The pool keeps each prepared text's words; only the look-up by text,
// which would hold the texts themselves, goes for records [from, to).
function forgetTextsOf<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  from: number,
  to: number,
): void {
  for (let i = from; i < to; i++) for (const f of fieldsOf(records[i])) prepared.delete(f.text);
}

/**
 * Lets the records of `records` from index `from` on give up their texts
 * (their pages then read them from elsewhere when shown): the list's index,
 * prepared before, keeps them searchable without their texts being looked up
 * again, and a list that later only adds records in front of this one keeps
 * the index behind its front however large the front grows, since the
 * records behind cannot be indexed again (records from `to` on, when given,
 * did so before). Answers the first record that may
 * give its texts up: `from`, or the end of the list's front when that lies
 * further (a front is built again with each new record); -1, and nothing
 * changes, when the list has no current index. The texts must still be
 * there when this is called; a later clearSearchCache() loses the index
 * (searchKeptWithoutTexts() then answers false).
 */
export function keepSearchWithoutTexts<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  from: number,
  to = records.length,
): number {
  const index = knownIndex(records, fieldsOf);
  if (!index) return -1;
  const first = Math.max(from, index.front ? index.front.records.length : 0);
  forgetTextsOf(records, fieldsOf, first, to); // records from `to` on did before
  index.base.sealed = true;
  listIndices.set(records, index);
  remember(index);
  return first;
}

/**
 * The search of a list indexed while its records arrive, a stretch at a time
 * (a long history read from the store): each stretch's texts are prepared
 * as it comes, and the records from `keepFrom` on may give theirs up at
 * once, before the engine keeps them for long (see keepSearchWithoutTexts:
 * the index is kept as that one is). `records` is the list, grown by add();
 * once the last stretch is in, step() writes the table's postings in steps
 * and is true once the list's index is in place, from then on at once
 * (true too, with no index made, when clearSearchCache() came in between).
 */
export function searchOnArrival<T>(
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
  keepFrom: number,
): { records: readonly T[]; add(stretch: readonly T[]): void; step(count: number): boolean } {
  const records: T[] = [];
  const builder = tableBuilder(records, fieldsOf, timeOf, false, true);
  let done = false;
  return {
    records,
    add(stretch) {
      const from = records.length;
      for (const r of stretch) records.push(r);
      builder.add(Infinity);
      forgetTextsOf(records, fieldsOf, Math.max(from, keepFrom), records.length);
    },
    step(count) {
      if (done) return true;
      // The pool the ids were taken from is gone: no index, and nothing more to do.
      if (!builder.current()) return (done = true);
      builder.close();
      if (!builder.add(count)) return false;
      const index: ListIndex = { front: null, base: builder.finish() };
      index.base.sealed = records.length > keepFrom;
      listIndices.set(records, index);
      remember(index);
      done = true;
      return true;
    },
  };
}

/**
 * Whether an index kept by keepSearchWithoutTexts() for lists by `fieldsOf`
 * is still there for later lists to extend (clearSearchCache() drops it).
 */
export function searchKeptWithoutTexts(fieldsOf: object): boolean {
  const index = latestIndices.get(fieldsOf);
  return index !== undefined && indexCurrent(index) && index.base.sealed;
}

/** Makes `index` the newest of the indices a later list may extend. */
function remember(index: ListIndex): void {
  const latest = latestIndices.get(index.base.fieldsOf as object);
  if (latest === index) return;
  const older = latest ? [new WeakRef(latest), ...recentIndices] : recentIndices;
  recentIndices = older
    .filter((ref) => {
      const known = ref.deref();
      return known !== undefined && known !== index;
    })
    .slice(0, RECENT_INDICES);
  latestIndices.set(index.base.fieldsOf as object, index);
}

/** A searchPreparation(); the warm-up's sample is not `remembered` as a list to extend. */
function preparationOf<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: ((record: T) => number) | undefined,
  remembered: boolean,
): SearchPreparation {
  let builder: ReturnType<typeof tableBuilder<T>> | null = null;
  // The table the one being built goes in front of, when it is a front's.
  let base: FieldTable | null = null;
  let index: ListIndex | null = null;
  const settle = (found: ListIndex): boolean => {
    index = found;
    builder = null;
    listIndices.set(records, found);
    if (remembered) remember(found);
    return true;
  };
  const step = (count: number): boolean => {
    if (prepared.size > PREPARED_LIMIT) clearSearchCache();
    if (index && indexCurrent(index)) return true;
    const known = knownIndex(records, fieldsOf);
    if (known) return settle(known);
    if (!builder || !builder.current()) {
      const extension = remembered ? extensionOf(records, fieldsOf, timeOf) : null;
      base = extension?.base ?? null;
      if (extension?.frontLength === 0) return settle({ front: null, base: extension.base });
      const front = extension ? records.slice(0, extension.frontLength) : records;
      builder = tableBuilder(front, fieldsOf, timeOf, extension !== null);
    }
    if (!builder.add(count)) return false;
    const table = builder.finish();
    return settle(base ? { front: table, base } : { front: null, base: table });
  };
  return {
    step,
    order(query) {
      const q = normaliseText(query);
      if (q === '') return null;
      while (!step(Infinity));
      const { front, base } = index!;
      const time = timeOf ?? (base.timeOf as (record: T) => number);
      if (!front) return matchOrder(base, base.records as readonly T[], q, time);
      const terms = queryTerms(q);
      const inFront = tableMatches(front, front.records as readonly T[], terms, time, true);
      if (inFront.keys.length > 0)
        return mergeMatches(
          front,
          inFront,
          base,
          tableMatches(base, base.records as readonly T[], terms, time, true),
        );
      // Nothing in front matches: the base's order, moved behind the front.
      const out = matchOrder(base, base.records as readonly T[], terms, time);
      for (let p = 0; p < out.length; p++) out[p] += front.records.length;
      return out;
    },
  };
}

/** Records of a list whose search is run to warm the query code up. */
const WARM_UP_SAMPLE = 3000;
/** Rounds of warm-up queries; the engine optimises a function after it has run a while. */
const WARM_UP_ROUNDS = 40;
let warmUpRoundsLeft = WARM_UP_ROUNDS;

/**
 * Runs the query code over a sample of `records` (the first few thousand,
 * their texts already prepared) with queries made of the sample's own
 * words: prefixes, a typo, two words. A page's first queries would
 * otherwise run unoptimised code over every match, several times slower
 * than later ones; this runs once per page load, in idle time, a round of
 * queries per step until the budget of rounds is spent (then step() returns
 * true at once). Changes no result.
 */
export function searchWarmUp<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
): { step: (budgetMs: number) => boolean } {
  let sample: SearchPreparation | null = null;
  let queries: string[] = [];
  return {
    step(budgetMs) {
      if (warmUpRoundsLeft <= 0) return true;
      if (!sample) {
        const list = records.slice(0, WARM_UP_SAMPLE);
        sample = preparationOf(list, fieldsOf, timeOf, false);
        queries = warmUpQueries(list, fieldsOf);
        if (queries.length === 0) return true;
      }
      const until = performance.now() + budgetMs;
      while (warmUpRoundsLeft > 0 && performance.now() < until) {
        for (const q of queries) sample.order(q);
        warmUpRoundsLeft--;
      }
      return warmUpRoundsLeft <= 0;
    },
  };
}

function warmUpQueries<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
): string[] {
  const words: string[] = [];
  for (let i = 0; i < records.length && words.length < 2; i++)
    for (const f of fieldsOf(records[i]))
      for (const word of normaliseText(f.text).split(' '))
        if (word.length >= 6 && words.length < 2 && !words.includes(word)) words.push(word);
  if (words.length < 2) return [];
  const [a, b] = words;
  return [
    a.slice(0, 3),
    a.slice(0, 5),
    a.slice(0, 2) + a.slice(3),
    `${a} ${b}`,
    `${a.slice(-3)} ${b.slice(0, 4)}`,
  ];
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
    let w = pool[j];
    if (w >= WIDE_WORD) w = ((w & 0x7fff) << 16) | pool[++j];
    const s = scores[w];
    if (s > best) best = s;
  }
  return best;
}

/** The kept records' time stamps by `timeOf`, taken once per table and function. */
function timesOf<T>(
  table: FieldTable,
  records: readonly T[],
  timeOf: (record: T) => number,
): Float64Array {
  if (table.timeOf === timeOf && table.times) return table.times;
  const { kept } = table;
  const times = new Float64Array(table.seen.length);
  for (let k = 0; k < times.length; k++) times[k] = timeOf(records[kept ? kept[k] : k]);
  table.timeOf = timeOf;
  table.times = times;
  return times;
}

/** Distinct scores up to which the matches are grouped by score instead of sorted at once. */
const SCORE_GROUPS_LIMIT = 64;

// The steps of a query below are one loop each, over typed arrays, each its
// own function: the query runs on the main page's loop right after a
// keystroke's pause, mostly before the engine has optimised it, and a small
// function with one loop is optimised within its first call and is not
// thrown back by code after its loop that has not run yet.

/** How many fields a token reaches: the postings of the words it scores above 0 against. */
function reachOf(scores: Float64Array, postingStart: Int32Array, postingList: Uint8Array): number {
  let n = 0;
  for (let w = 0, words = postingStart.length - 1; w < words; w++)
    if (scores[w] > 0 && postingStart[w + 1] > postingStart[w])
      n += varintAt(postingList, postingStart[w]);
  return n;
}

/**
 * Puts into `levels` 0 and then, ascending, the distinct scores above 0 of
 * the words that some field holds; returns how many it put. A token scores
 * a word 1 or the fuzzy score of an edit distance within its tolerance, so
 * there are at most three (a field's level is a byte: up to 255).
 */
function scoreLevels(scores: Float64Array, postingStart: Int32Array, levels: Float64Array): number {
  let count = 1;
  levels[0] = 0;
  for (let w = 0, words = postingStart.length - 1; w < words; w++) {
    const s = scores[w];
    if (!(s > 0) || postingStart[w] === postingStart[w + 1]) continue;
    let level = 1;
    while (level < count && levels[level] !== s) level++;
    if (level === count) levels[count++] = s;
  }
  levels.subarray(1, count).sort();
  return count;
}

/**
 * Puts into `candidates` the kept records of the fields the token's words
 * reach, each once, in list order; sets best[i] for each such field to its
 * best word score's index into `levels` (from scoreLevels: the higher the
 * index, the higher the score) and seen[k] for each such record.
 * Returns how many records. One word's postings come in list order;
 * merged ones are put in order by a sort, or by a scan of `seen` when they
 * are dense.
 */
function collectCandidates(
  scores: Float64Array,
  postingStart: Int32Array,
  postingList: Uint8Array,
  owner: Int32Array,
  levels: Float64Array,
  best: Uint8Array,
  seen: Uint8Array,
  candidates: Int32Array,
): number {
  let count = 0;
  let last = -1;
  let inOrder = true;
  let lowest = seen.length;
  let highest = -1;
  for (let w = 0, words = postingStart.length - 1; w < words; w++) {
    const s = scores[w];
    const to = postingStart[w + 1];
    if (!(s > 0) || postingStart[w] === to) continue;
    let level = 1;
    while (levels[level] !== s) level++;
    // The field count first, then the distances (varints, decoded inline);
    // the first distance is the first field + 1.
    let p = postingStart[w] + varintLength(varintAt(postingList, postingStart[w]));
    lowest = Math.min(lowest, owner[varintAt(postingList, p) - 1]);
    let i = -1;
    while (p < to) {
      let b = postingList[p++];
      let distance = b & 0x7f;
      for (let shift = 7; b >= 0x80; shift += 7) {
        b = postingList[p++];
        distance |= (b & 0x7f) << shift;
      }
      i += distance;
      if (level > best[i]) best[i] = level;
      const k = owner[i];
      if (seen[k] === 1) continue;
      seen[k] = 1;
      if (k < last) inOrder = false;
      last = k;
      candidates[count++] = k;
    }
    highest = Math.max(highest, owner[i]);
  }
  if (inOrder) return count;
  // A sort costs about log2(count) steps per record, a scan one per record in the span.
  if (highest - lowest >= count * Math.log2(count)) candidates.subarray(0, count).sort();
  else collectSeen(seen, lowest, highest, candidates);
  return count;
}

/** Puts the records k in lowest … highest with seen[k] set into `candidates`, ascending. */
function collectSeen(
  seen: Uint8Array,
  lowest: number,
  highest: number,
  candidates: Int32Array,
): void {
  let n = 0;
  for (let k = lowest; k <= highest; k++) if (seen[k] === 1) candidates[n++] = k;
}

/**
 * A one-token query: each candidate's score is its best field's
 * (levels[best[i]] × weight), plus 0.5 × weight per field holding the token
 * (best[i] = exact, the level of score 1).
 * Writes the matches' kept records and scores in list order, clears the
 * scratch, and returns how many matched.
 */
function scoreOneToken(
  candidates: Int32Array,
  candidateCount: number,
  start: Int32Array,
  weights: Float32Array | Float64Array,
  levels: Float64Array,
  exact: number,
  best: Uint8Array,
  seen: Uint8Array,
  matched: Int32Array,
  matchScore: Float64Array,
): number {
  let count = 0;
  for (let c = 0; c < candidateCount; c++) {
    const k = candidates[c];
    const to = start[k + 1];
    let value = 0;
    for (let i = start[k]; i < to; i++) {
      const v = levels[best[i]] * weights[i];
      if (v > value) value = v;
    }
    let score = 0 + value;
    for (let i = start[k]; i < to; i++) {
      if (best[i] === exact) score += 0.5 * weights[i];
      best[i] = 0;
    }
    seen[k] = 0;
    if (value === 0) continue;
    matched[count] = k;
    matchScore[count++] = score;
  }
  return count;
}

/**
 * A query of several tokens: a candidate matches when every token scores
 * above 0 in one of its fields (tried rarest first); its score is the sum
 * of the tokens' best field values in query order, plus 0.5 × weight per
 * field holding the whole query. Writes the matches' kept records and
 * scores in list order, clears the scratch, and returns how many matched.
 */
function scoreTokens(
  candidates: Int32Array,
  candidateCount: number,
  table: FieldTable,
  tokenScores: readonly Float64Array[],
  order: readonly number[],
  holdsQuery: (text: number) => boolean,
  levels: Float64Array,
  best: Uint8Array,
  seen: Uint8Array,
  matched: Int32Array,
  matchScore: Float64Array,
): number {
  const { start, fields, weights } = table;
  const rarest = order[0];
  const values = new Float64Array(tokenScores.length);
  let count = 0;
  for (let c = 0; c < candidateCount; c++) {
    const k = candidates[c];
    const from = start[k];
    const to = start[k + 1];
    let matches = true;
    for (let o = 0; o < order.length && matches; o++) {
      const t = order[o];
      const ws = tokenScores[t];
      let value = 0;
      for (let i = from; i < to; i++) {
        const v = (t === rarest ? levels[best[i]] : bestWordScore(fields[i], ws)) * weights[i];
        if (v > value) value = v;
      }
      values[t] = value;
      matches = value !== 0;
    }
    let score = 0;
    if (matches) {
      for (let t = 0; t < values.length; t++) score += values[t];
      for (let i = from; i < to; i++) if (holdsQuery(fields[i])) score += 0.5 * weights[i];
    }
    for (let i = from; i < to; i++) best[i] = 0;
    seen[k] = 0;
    if (!matches) continue;
    matched[count] = k;
    matchScore[count++] = score;
  }
  return count;
}

/**
 * Puts each match in its score's group (the distinct scores in the order
 * they first appear, into `distinct`) and counts the groups' sizes. Returns
 * the number of groups, or -1 when there are more than SCORE_GROUPS_LIMIT or
 * a score is NaN.
 */
function groupScores(
  matchScore: Float64Array,
  count: number,
  group: Uint8Array,
  distinct: Float64Array,
  groupSize: Int32Array,
): number {
  let groups = 0;
  let g = 0;
  for (let m = 0; m < count; m++) {
    const score = matchScore[m];
    if (groups === 0 || distinct[g] !== score) {
      g = 0;
      while (g < groups && distinct[g] !== score) g++;
      if (g === groups) {
        if (groups === SCORE_GROUPS_LIMIT || score !== score) return -1;
        distinct[groups++] = score;
      }
    }
    group[m] = g;
    groupSize[g]++;
  }
  return groups;
}

/**
 * Places the matches, in list order, at their groups' places (`fill`, one
 * cursor per group, moved on), and marks a group unordered when a time rises
 * from one of its matches to the next.
 */
function placeGroups(
  matched: Int32Array,
  group: Uint8Array,
  count: number,
  times: Float64Array,
  fill: Int32Array,
  unordered: Uint8Array,
  out: Int32Array,
): void {
  const lastTime = new Float64Array(fill.length).fill(Infinity);
  for (let m = 0; m < count; m++) {
    const g = group[m];
    const k = matched[m];
    const time = times[k];
    if (time > lastTime[g]) unordered[g] = 1;
    lastTime[g] = time;
    out[fill[g]++] = k;
  }
}

/**
 * The matches' kept records in rank order: score (highest first), then time
 * (newest first), then list order. Scores take few distinct values and a
 * page's list is mostly newest first already, so the matches are grouped by
 * score in list order and a group is sorted only when its times are not
 * already in order; the outcome is the full sort's.
 */
function orderMatches(
  matched: Int32Array,
  matchScore: Float64Array,
  count: number,
  times: Float64Array,
  runs: ScoreRuns | null,
): Int32Array {
  const out = new Int32Array(count);
  const group = new Uint8Array(count);
  const distinct = new Float64Array(SCORE_GROUPS_LIMIT);
  const groupSize = new Int32Array(SCORE_GROUPS_LIMIT);
  const groups = groupScores(matchScore, count, group, distinct, groupSize);
  if (groups < 0) {
    const positions = new Uint32Array(count);
    for (let p = 0; p < count; p++) positions[p] = p;
    positions.sort(
      (a, b) => matchScore[b] - matchScore[a] || times[matched[b]] - times[matched[a]] || a - b,
    );
    for (let p = 0; p < count; p++) out[p] = matched[positions[p]];
    if (runs) {
      runs.start = new Int32Array(count + 1);
      runs.score = new Float64Array(count);
      for (let p = 0; p < count; p++) {
        runs.start[p + 1] = p + 1;
        runs.score[p] = matchScore[positions[p]];
      }
    }
    return out;
  }
  // Group g's place in the output, highest score first, and where it begins.
  const scores = Array.from(distinct.subarray(0, groups)).sort((a, b) => b - a);
  const begin = new Int32Array(groups + 1);
  const fill = new Int32Array(groups);
  for (let r = 0; r < groups; r++) begin[r + 1] = begin[r] + groupSize[distinct.indexOf(scores[r])];
  for (let g = 0; g < groups; g++) fill[g] = begin[scores.indexOf(distinct[g])];
  if (runs) {
    runs.start = begin;
    runs.score = Float64Array.from(scores);
  }
  const unordered = new Uint8Array(groups);
  placeGroups(matched, group, count, times, fill, unordered, out);
  for (let g = 0; g < groups; g++) {
    if (unordered[g] === 0) continue;
    // fill[g] is now where the group ends.
    const from = begin[scores.indexOf(distinct[g])];
    // One score: newest first, then list order (kept ids ascend with it).
    out.subarray(from, fill[g]).sort((a, b) => times[b] - times[a] || a - b);
  }
  return out;
}

/** A normalised query's tokens and their scores against every known word, taken once per query. */
interface QueryTerms {
  tokens: string[];
  tokenScores: Float64Array[];
  /** With several tokens, whether a prepared text holds the whole query. */
  holdsQuery: ((text: number) => boolean) | null;
}

function queryTerms(q: string): QueryTerms {
  const tokens = q.split(' ');
  const tokenScores = tokens.map(wordScores);
  const holdsQuery = tokens.length > 1 ? wholeQueryTest(tokens, tokenScores[0]) : null;
  return { tokens, tokenScores, holdsQuery };
}

/**
 * The scores of a list of matches in rank order, as runs from the highest
 * down: the matches at start[r] … start[r+1]-1 score score[r].
 */
interface ScoreRuns {
  start: Int32Array;
  score: Float64Array;
}

/** A table's matches: its kept records in rank order, their scores alongside when asked for. */
interface TableMatches {
  keys: Int32Array;
  runs: ScoreRuns | null;
  /** The table's time stamps, per kept record. */
  times: Float64Array;
}

/**
 * The records of `table` that match every token of the query, ordered best
 * first; equal scores newest first; ties beyond that in list order. A record
 * can only match when one of its fields holds a word the token scores above
 * 0 against; those fields, per token, are the postings of such words. Only
 * the records reached by the token of the fewest such fields are visited,
 * and that token's field scores come from the postings; which token that is
 * decides only which records are visited, never a score, so a record scores
 * the same in whichever table holds it. No record is read and no object is
 * made per match.
 */
function tableMatches<T>(
  table: FieldTable,
  records: readonly T[],
  { tokens, tokenScores, holdsQuery }: QueryTerms,
  timeOf: (record: T) => number,
  withScores: boolean,
): TableMatches {
  const { postingStart, postingList, postingWords } = table;
  const times = timesOf(table, records, timeOf);
  // The tokens' scores per posting slot (only a front's table has slots of its own).
  const slotScores = postingWords
    ? tokenScores.map((ws) => Float64Array.from(postingWords, (w) => ws[w]))
    : tokenScores;
  const reach = slotScores.map((ws) => reachOf(ws, postingStart, postingList));
  const order = tokens.map((_, t) => t).sort((a, b) => reach[a] - reach[b]);
  const rarest = order[0];

  const { best, seen } = table;
  const levels = new Float64Array(256);
  const levelCount = scoreLevels(slotScores[rarest], postingStart, levels);
  // The level of a field that holds the token (score 1, the highest there is), if any.
  const exact = levels[levelCount - 1] === 1 ? levelCount - 1 : -1;
  const candidates = new Int32Array(reach[rarest]);
  const candidateCount = collectCandidates(
    slotScores[rarest],
    postingStart,
    postingList,
    table.owner,
    levels,
    best,
    seen,
    candidates,
  );
  const matched = new Int32Array(candidateCount);
  const matchScore = new Float64Array(candidateCount);
  const count =
    holdsQuery === null
      ? scoreOneToken(
          candidates,
          candidateCount,
          table.start,
          table.weights,
          levels,
          exact,
          best,
          seen,
          matched,
          matchScore,
        )
      : scoreTokens(
          candidates,
          candidateCount,
          table,
          tokenScores,
          order,
          holdsQuery,
          levels,
          best,
          seen,
          matched,
          matchScore,
        );
  const runs = withScores ? { start: new Int32Array(1), score: new Float64Array(0) } : null;
  return { keys: orderMatches(matched, matchScore, count, times, runs), runs, times };
}

/** The matches of a normalised query (or its terms) in `table`, as indices into `records`. */
function matchOrder<T>(
  table: FieldTable,
  records: readonly T[],
  query: string | QueryTerms,
  timeOf: (record: T) => number,
): Int32Array {
  const terms = typeof query === 'string' ? queryTerms(query) : query;
  const out = tableMatches(table, records, terms, timeOf, false).keys;
  const { kept } = table;
  if (kept) for (let p = 0; p < out.length; p++) out[p] = kept[out[p]];
  return out;
}

/** The first run, from `from` on, whose score is below `score` (or, when `orEqual`, not above it). */
function firstRunBelow(runs: ScoreRuns, from: number, score: number, orEqual: boolean): number {
  let lo = from;
  let hi = runs.score.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const s = runs.score[mid];
    if (s < score || (orEqual && s === score)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/**
 * How many of the ordered matches `keys` (scores `runs`, times by kept
 * record `times`) come before a record of another list that scores `score`
 * at `time` and stands before all of theirs in list order: those that score
 * higher, and those that score the same and are newer. Within one score the
 * times fall, so both ends are found by halving.
 */
function placeAmong(
  keys: Int32Array,
  runs: ScoreRuns,
  times: Float64Array,
  score: number,
  time: number,
): number {
  const same = firstRunBelow(runs, 0, score, true);
  let lo = runs.start[same];
  let hi = runs.start[firstRunBelow(runs, same, score, false)];
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (times[keys[mid]] > time) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The matches of a list made of the records of `front` and then those of
 * `base`, as indices into it, in the order one table of the whole list
 * gives them: score highest first, then time newest first, then list order,
 * in which every front record comes before every base record. The front's
 * few matches are placed among the base's by halving, so the base's many
 * are only copied.
 */
function mergeMatches(
  front: FieldTable,
  inFront: TableMatches,
  base: FieldTable,
  inBase: TableMatches,
): Int32Array {
  const { keys: fk, times: ft } = inFront;
  const { keys: bk, times: bt } = inBase;
  const fr = inFront.runs!;
  const br = inBase.runs!;
  const fKept = front.kept;
  const bKept = base.kept;
  const shift = front.records.length;
  const out = new Int32Array(fk.length + bk.length);
  let j = 0;
  let p = 0;
  let r = 0;
  for (let i = 0; i < fk.length; i++) {
    while (fr.start[r + 1] <= i) r++;
    const k = fk[i];
    const until = Math.max(j, placeAmong(bk, br, bt, fr.score[r], ft[k]));
    for (; j < until; j++) out[p++] = shift + (bKept ? bKept[bk[j]] : bk[j]);
    out[p++] = fKept ? fKept[k] : k;
  }
  for (; j < bk.length; j++) out[p++] = shift + (bKept ? bKept[bk[j]] : bk[j]);
  return out;
}

/**
 * The indices into `records` of the records that match every token of the
 * query, best first; equal scores newest first; ties beyond that keep the
 * given order. Null for an empty query (the records as given).
 */
export function rankOrder<T>(
  records: readonly T[],
  query: string,
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
): Int32Array | null {
  const q = normaliseText(query);
  if (q === '') return null;
  if (prepared.size > PREPARED_LIMIT) clearSearchCache();
  return matchOrder(fieldTable(records, fieldsOf, timeOf), records, q, timeOf);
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
  const order = rankOrder(records, query, fieldsOf, timeOf);
  if (!order) return records.slice();
  const out = new Array<T>(order.length);
  for (let i = 0; i < order.length; i++) out[i] = records[order[i]];
  return out;
}
