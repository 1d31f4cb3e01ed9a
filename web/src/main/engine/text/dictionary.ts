// The custom dictionary's uses: import/export, the speech-to-text
// vocabulary hint, the prompt rules block, and the local correction passes.
// Every function is total (bad input gives an empty result or the unchanged
// text) and runs synchronously on the main page's event loop, so the hot
// paths (correctText, relevantEntries) work from per-dictionary precomputed
// forms and prune pairs that cannot change the outcome. The entry record
// and its normalising live with the stored data (data/dictionaryEntries).
import { normaliseEntries, type DictionaryEntry } from '../../data/dictionaryEntries';

/** Words the fuzzy pass treats with extra care. */
export const COMMON_WORDS: ReadonlySet<string> = new Set(
  (
    'the be to of and a in that have i it for not on with he as you do at this but his by from ' +
    'they we say her she or an will my one all would there their what so up out if about who get ' +
    'which go me when make can like time no just him know take people into year your good some ' +
    'could them see other than then now look only come its over think also back after use two how ' +
    'our work first well way even new want because any these give day most us code app file data ' +
    'word text'
  ).split(' '),
);

export const VOCAB_LIST_MAX_CHARS = 650;
export const VOCAB_RULES_MAX_ENTRIES = 30;
export const RELEVANT_DEFAULT_LIMIT = 10;
export const DEFAULT_MIN_CONFIDENCE = 0.82;
const AMBIGUITY_MARGIN = 0.02;
// Confidences are ratios of small integers; without this slack a pair that is
// exactly 0.02 apart (e.g. 0.85 and 0.83) would count as further apart.
const FLOAT_SLACK = 1e-9;

const VOCAB_RULES_HEADER = '[CUSTOM VOCABULARY & SPELLING RULES]';
const VOCAB_RULES_INTRO =
  'Use these exact terms with this exact capitalization. If the text contains a misspelled, misheard, or variant form of any listed term, replace ONLY that word with the exact listed form — change nothing else around it:';

function enabledWords(entries: readonly DictionaryEntry[]): string[] {
  const out: string[] = [];
  for (const e of entries) {
    if (!e.enabled || typeof e.word !== 'string') continue;
    const w = e.word.trim();
    if (w !== '') out.push(w);
  }
  return out;
}

/** Speech-to-text hint: enabled words joined by ", ", at most 650 characters. */
/** The trimmed words of the enabled entries, repeats dropped (first kept). */
export function vocabWords(entries: readonly DictionaryEntry[]): string[] {
  return [...new Set(enabledWords(entries))];
}

export function vocabList(entries: readonly DictionaryEntry[]): string {
  const seen = new Set<string>();
  let joined = '';
  for (const w of enabledWords(entries)) {
    if (seen.has(w)) continue;
    seen.add(w);
    const next = joined === '' ? w : `${joined}, ${w}`;
    // The first word that does not fit ends the list; shorter later words are not tried.
    if (next.length > VOCAB_LIST_MAX_CHARS) break;
    joined = next;
  }
  return joined;
}

/** Prompt rules block (starts with two line breaks), or '' without enabled entries. */
export function vocabRules(entries: readonly DictionaryEntry[]): string {
  const words = enabledWords(entries).slice(0, VOCAB_RULES_MAX_ENTRIES);
  if (words.length === 0) return '';
  const lines = [VOCAB_RULES_HEADER, VOCAB_RULES_INTRO, ...words.map((w) => `- "${w}"`)];
  return `\n\n${lines.join('\n')}`;
}

// ---------------------------------------------------------------------------
// Edit distance

/** Classic edit distance (insert, delete, substitute each cost 1) over UTF-16 units. */
export function levenshtein(a: string, b: string): number {
  return boundedLevenshtein(a, b, Infinity);
}

const rowA: number[] = [];
const rowB: number[] = [];

/**
 * Edit distance when it is at most `limit`; otherwise some value above
 * `limit`. Only the diagonal band of width 2·limit+1 can hold cells within
 * the limit, so only that band is computed, and the computation stops as
 * soon as a whole row exceeds the limit. Cells known to exceed it are stored
 * as limit+1, which keeps every value at or below the limit exact.
 */
function boundedLevenshtein(a: string, b: string, limit: number): number {
  if (a === b) return 0;
  const la = a.length;
  const lb = b.length;
  if (Math.abs(la - lb) > limit) return limit + 1;
  if (la === 0 || lb === 0) return Math.max(la, lb);
  const k = Math.min(limit, Math.max(la, lb));
  const over = k + 1;
  let prev = rowA;
  let cur = rowB;
  for (let j = 0; j <= lb; j++) prev[j] = j <= k ? j : over;
  for (let i = 1; i <= la; i++) {
    const lo = i - k > 1 ? i - k : 1;
    const hi = i + k < lb ? i + k : lb;
    cur[lo - 1] = lo === 1 && i <= k ? i : over;
    let rowMin = cur[lo - 1];
    const ca = a.charCodeAt(i - 1);
    for (let j = lo; j <= hi; j++) {
      const sub = prev[j - 1] + (ca === b.charCodeAt(j - 1) ? 0 : 1);
      const del = prev[j] + 1;
      const ins = cur[j - 1] + 1;
      let v = sub < del ? (sub < ins ? sub : ins) : del < ins ? del : ins;
      if (v > over) v = over;
      cur[j] = v;
      if (v < rowMin) rowMin = v;
    }
    if (hi < lb) cur[hi + 1] = over;
    if (rowMin > k) return k + 1;
    const t = prev;
    prev = cur;
    cur = t;
  }
  return prev[lb];
}

/** 1 − d / max(|a|, |b|); 0 when both are empty. */
export function similarity(a: string, b: string, distance: number): number {
  const m = Math.max(a.length, b.length);
  if (m === 0) return 0;
  return 1 - distance / m;
}

/** Edits the fuzzy pass allows for a word of length n. */
export function maxEditDistance(n: number): number {
  if (n <= 3) return 0;
  if (n <= 7) return 1;
  return 2;
}

/** Whether the fuzzy pass may consider replacing `word` by `alias`. */
export function mayFuzzyMatch(word: string, alias: string): boolean {
  const w = word.toLowerCase();
  const a = alias.toLowerCase();
  if (w.length < 4 || a.length < 4) return false;
  if (COMMON_WORDS.has(w) && !COMMON_WORDS.has(a)) return levenshtein(w, a) === 1;
  return true;
}

// ---------------------------------------------------------------------------
// Per-dictionary precomputation. The flows pass the list held in the page
// state; a new list (or a changed entry) rebuilds the forms, the same list
// reuses them.

interface Alias {
  canonical: string;
  norm: string;
  /** Compare form of the fuzzy pass. */
  cmp: string;
  spaced: boolean;
  /** Position in the longest-first order. */
  rank: number;
}

interface RelevantForm {
  entry: DictionaryEntry;
  index: number;
  w: string;
  ws: string;
  parts: string[];
}

interface Prepared {
  snapshot: Array<readonly [DictionaryEntry, string, boolean]>;
  aliases: Alias[];
  /** Aliases by the first UTF-16 unit of their norm, longest first. */
  aliasesByFirst: Map<string, Alias[]>;
  canonicals: Set<string>;
  norms: Set<string>;
  /** Aliases by compare-form length. */
  aliasesByCmpLen: Map<number, Alias[]>;
  relevant: RelevantForm[];
}

const preparedCache = new WeakMap<readonly DictionaryEntry[], Prepared>();

function stillValid(p: Prepared, entries: readonly DictionaryEntry[]): boolean {
  if (p.snapshot.length !== entries.length) return false;
  for (let i = 0; i < entries.length; i++) {
    const [e, word, enabled] = p.snapshot[i];
    const cur = entries[i];
    if (cur !== e || cur.word !== word || cur.enabled !== enabled) return false;
  }
  return true;
}

// Letters and digits of every script: "Müller" and "Москва" are one word each.
const NON_ALNUM = /[^\p{L}\p{M}\p{N}]/gu;

function splitAlnum(lower: string): string[] {
  return lower.split(/[^\p{L}\p{M}\p{N}]+/u);
}

function prepare(entries: readonly DictionaryEntry[]): Prepared {
  const cached = preparedCache.get(entries);
  if (cached && stillValid(cached, entries)) return cached;

  const byNorm = new Map<string, { raw: string; order: number }>();
  const relevant: RelevantForm[] = [];
  entries.forEach((e, index) => {
    if (!e || !e.enabled || typeof e.word !== 'string') return;
    const raw = e.word.trim();
    if (raw === '') return;
    const norm = raw.toLowerCase();
    const prev = byNorm.get(norm);
    if (!prev) byNorm.set(norm, { raw, order: index });
    else if (raw.length > prev.raw.length) prev.raw = raw;

    const ws = norm.replace(NON_ALNUM, '');
    const parts = new Set<string>();
    if (ws !== '') parts.add(ws);
    for (const piece of splitAlnum(norm)) if (piece.length >= 2) parts.add(piece);
    relevant.push({ entry: e, index, w: norm, ws, parts: [...parts] });
  });

  const aliases: Alias[] = [...byNorm.entries()]
    .sort((x, y) => y[1].raw.length - x[1].raw.length || x[1].order - y[1].order)
    .map(([norm, { raw }], rank) => {
      const spaced = norm.includes(' ');
      const cmp = spaced ? norm.replace(NON_ALNUM, '') : norm;
      return { canonical: raw, norm, cmp, spaced, rank };
    });

  const aliasesByFirst = new Map<string, Alias[]>();
  const aliasesByCmpLen = new Map<number, Alias[]>();
  for (const a of aliases) {
    if (a.norm !== '') pushTo(aliasesByFirst, a.norm[0], a);
    pushTo(aliasesByCmpLen, a.cmp.length, a);
  }

  const p: Prepared = {
    snapshot: entries.map((e) => [e, e?.word, e?.enabled] as const),
    aliases,
    aliasesByFirst,
    canonicals: new Set(aliases.map((a) => a.canonical)),
    norms: new Set(aliases.map((a) => a.norm)),
    aliasesByCmpLen,
    relevant,
  };
  preparedCache.set(entries, p);
  return p;
}

function pushTo<K, V>(m: Map<K, V[]>, k: K, v: V): void {
  const list = m.get(k);
  if (list) list.push(v);
  else m.set(k, [v]);
}

// ---------------------------------------------------------------------------
// Relevance

interface TokenIndex {
  set: Set<string>;
  /** All tokens joined by a space: a part (letters and digits only) occurs in some token exactly when it occurs here. */
  joined: string;
  /** Tokens of 5 or more characters by their first five. */
  byPrefix5: Map<string, string[]>;
  byLength: Map<number, string[]>;
}

function indexTokens(tokens: readonly string[]): TokenIndex {
  const byPrefix5 = new Map<string, string[]>();
  const byLength = new Map<number, string[]>();
  for (const t of tokens) {
    if (t.length >= 5) pushTo(byPrefix5, t.slice(0, 5), t);
    pushTo(byLength, t.length, t);
  }
  return { set: new Set(tokens), joined: tokens.join(' '), byPrefix5, byLength };
}

// A token equal to the part, or (both at least 5 long) one containing the other.
function tokenHit(p: string, ix: TokenIndex): boolean {
  if (ix.set.has(p)) return true;
  if (p.length < 5) return false;
  if (ix.joined.includes(p)) return true;
  for (let off = 0; off + 5 <= p.length; off++) {
    const list = ix.byPrefix5.get(p.slice(off, off + 5));
    if (list && list.some((t) => p.startsWith(t, off))) return true;
  }
  return false;
}

/** Enabled entries that occur in the text (exactly or nearly), best first. */
export function relevantEntries(
  text: string,
  entries: readonly DictionaryEntry[],
  limit: number = RELEVANT_DEFAULT_LIMIT,
): DictionaryEntry[] {
  if (typeof text !== 'string' || text.trim() === '') return [];
  const forms = prepare(entries).relevant;
  if (forms.length === 0) return [];

  const lower = text.toLowerCase();
  const squashed = lower.replace(NON_ALNUM, '');
  // Repeated tokens cannot change a minimum distance, so each is tried once.
  const tokens = [...new Set(splitAlnum(lower).filter((t) => t.length >= 2))];
  if (tokens.length === 0 && squashed.length < 2) return [];

  const index = indexTokens(tokens);

  const hits: Array<{ entry: DictionaryEntry; index: number; distance: number }> = [];
  for (const f of forms) {
    let best = Infinity;
    if (f.w.length >= 2 && lower.includes(f.w)) best = 0;
    else if (f.ws.length >= 4 && squashed.includes(f.ws)) best = 0;
    else if (f.parts.some((p) => p.length >= 2 && tokenHit(p, index))) best = 0;
    else {
      // No pair is a hit, so the order of the pairs no longer matters: the
      // result is the smallest allowed distance. Only distances of at most 2
      // can make the entry count, so larger ones are not computed exactly.
      for (const p of f.parts) {
        if (p.length < 4) continue;
        for (let len = Math.max(4, p.length - 2); len <= p.length + 2; len++) {
          const bucket = index.byLength.get(len);
          if (!bucket) continue;
          const allowed = Math.max(1, Math.floor(Math.max(len, p.length) / 4));
          for (const t of bucket) {
            const limit = Math.min(allowed, 2, best - 1);
            if (limit < 1) break;
            const d = boundedLevenshtein(t, p, limit);
            if (d <= limit) best = d;
          }
        }
      }
    }
    if (best <= 2) hits.push({ entry: f.entry, index: f.index, distance: best });
  }
  hits.sort((x, y) => x.distance - y.distance || x.index - y.index);
  return hits.slice(0, Math.max(0, limit)).map((h) => h.entry);
}

// ---------------------------------------------------------------------------
// Correction

export interface CorrectOptions {
  fuzzy?: boolean;
  minConfidence?: number;
}

function isWordCode(c: number): boolean {
  return (
    (c >= 48 && c <= 57) || // 0-9
    (c >= 65 && c <= 90) || // A-Z
    (c >= 97 && c <= 122) || // a-z
    c === 95 // _
  );
}

const WORD_CHAR = /^[\p{L}\p{M}\p{N}_]$/u;

// Accented and non-Latin letters are word characters too. The ASCII test
// stays first: it decides almost every call.
function isWordAt(text: string, i: number): boolean {
  if (i < 0 || i >= text.length) return false;
  const c = text.charCodeAt(i);
  if (c < 0x80) return isWordCode(c);
  // The second half of a surrogate pair belongs to the character before it.
  const start = c >= 0xdc00 && c <= 0xdfff && i > 0 ? i - 1 : i;
  const cp = text.codePointAt(start) ?? c;
  return WORD_CHAR.test(String.fromCodePoint(cp));
}

const NO_ALIASES: readonly Alias[] = [];

// Aliases that could match at i, longest first: those whose norm begins with
// the first unit of the lower-cased text there. (Probing one and two units
// covers characters whose lower case depends on what follows them.)
function exactCandidates(text: string, i: number, p: Prepared): readonly Alias[] {
  const k1 = text
    .slice(i, i + 1)
    .toLowerCase()
    .charAt(0);
  const k2 = text
    .slice(i, i + 2)
    .toLowerCase()
    .charAt(0);
  const l1 = p.aliasesByFirst.get(k1) ?? NO_ALIASES;
  if (k1 === k2) return l1;
  const l2 = p.aliasesByFirst.get(k2) ?? NO_ALIASES;
  return [...l1, ...l2].sort((x, y) => x.rank - y.rank);
}

function exactPass(text: string, p: Prepared): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    let matched: Alias | undefined;
    // A match needs a non-word character (or the start) before it.
    if (!isWordAt(text, i - 1)) {
      for (const a of exactCandidates(text, i, p)) {
        const n = a.norm.length;
        if (i + n > text.length) continue;
        if (text.slice(i, i + n).toLowerCase() !== a.norm) continue;
        if (isWordAt(text, i + n)) continue;
        matched = a;
        break;
      }
    }
    if (matched) {
      out += matched.canonical;
      i += matched.norm.length;
    } else {
      out += text[i];
      i += 1;
    }
  }
  return out;
}

const WORD_RUN = /[\p{L}\p{M}\p{N}_]+(?:['’][\p{L}\p{M}\p{N}_]+)*/gu;

function fuzzyWord(s: string, p: Prepared, minConfidence: number): string {
  if (p.canonicals.has(s) || s.length < 4) return s;
  const u = s.toLowerCase();
  if (p.norms.has(u)) return s;

  let cand: { alias: Alias; d: number; conf: number } | undefined;
  const ul = u.length;
  const maxPlain = maxEditDistance(s.length);
  // Every test below is a pure filter, so they run cheapest first: the length
  // gap bounds the distance from below, the confidence floor bounds it from
  // above, and the distance is computed only within what could still pass.
  for (let len = Math.max(0, ul - 2); len <= ul + 2; len++) {
    const bucket = p.aliasesByCmpLen.get(len);
    if (!bucket) continue;
    const gap = Math.abs(len - ul);
    for (const a of bucket) {
      const allowed = a.spaced ? 1 : maxPlain;
      if (gap > allowed) continue;
      let limit = allowed;
      while (limit > 0 && similarity(u, a.cmp, limit) < minConfidence) limit--;
      if (gap > limit) continue;
      const d = boundedLevenshtein(u, a.cmp, limit);
      if (d > limit) continue;
      if (!mayFuzzyMatch(s, a.cmp)) continue;
      if (d === 0) {
        cand = { alias: a, d: 0, conf: 1 };
        continue;
      }
      const conf = similarity(u, a.cmp, d);
      if (!cand || d < cand.d || (d === cand.d && conf > cand.conf)) cand = { alias: a, d, conf };
    }
  }
  if (!cand || cand.conf < minConfidence) return s;

  // Another alias just as close and about as confident: too ambiguous to change.
  for (let len = Math.max(0, ul - cand.d); len <= ul + cand.d; len++) {
    const bucket = p.aliasesByCmpLen.get(len);
    if (!bucket) continue;
    for (const a of bucket) {
      if (a === cand.alias) continue;
      const d = boundedLevenshtein(u, a.cmp, cand.d);
      if (d !== cand.d) continue;
      if (Math.abs(similarity(u, a.cmp, d) - cand.conf) <= AMBIGUITY_MARGIN + FLOAT_SLACK) return s;
    }
  }
  return cand.alias.canonical;
}

/**
 * Restores the dictionary's spelling: an exact whole-word pass, then (unless
 * `fuzzy` is false) a fuzzy pass for near misses of at least 4 characters.
 */
export function correctText(
  text: string,
  entries: readonly DictionaryEntry[],
  options: CorrectOptions = {},
): string {
  if (typeof text !== 'string' || text === '') return text;
  const p = prepare(entries);
  if (p.aliases.length === 0) return text;
  const exact = exactPass(text, p);
  if (options.fuzzy === false) return exact;
  const minConfidence = options.minConfidence ?? DEFAULT_MIN_CONFIDENCE;
  // The outcome for a word depends only on the word: repeats are looked up.
  const seen = new Map<string, string>();
  return exact.replace(WORD_RUN, (s) => {
    let r = seen.get(s);
    if (r === undefined) {
      r = fuzzyWord(s, p, minConfidence);
      seen.set(s, r);
    }
    return r;
  });
}

// ---------------------------------------------------------------------------
// Import / export

/** The export file text: the entries with their five keys, indented by two. */
export function exportDictionary(entries: readonly DictionaryEntry[]): string {
  const plain = entries.map((e) => ({
    id: e.id,
    word: e.word,
    enabled: e.enabled,
    createdAt: e.createdAt,
    updatedAt: e.updatedAt,
  }));
  return JSON.stringify(plain, null, 2);
}

/** "corvane-dictionary-YYYY-MM-DD.json" for the given moment (UTC date). */
export function exportFileName(now: number = Date.now()): string {
  return `corvane-dictionary-${new Date(now).toISOString().slice(0, 10)}.json`;
}

export function importDictionary(text: string): { valid: DictionaryEntry[]; count: number } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { valid: [], count: 0 };
  }
  if (!Array.isArray(parsed)) return { valid: [], count: 0 };
  const valid = normaliseEntries(parsed);
  return { valid, count: valid.length };
}
