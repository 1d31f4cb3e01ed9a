// TeX math in answers: finding the formulas and typesetting them with KaTeX,
// one formula at a time. Pure; the typeset markup is cached per formula
// because the overlay typesets the whole answer again on every streamed
// token.

import katex from 'katex';

export type MathSegment =
  | { kind: 'text'; text: string }
  | { kind: 'inline'; math: string }
  | { kind: 'display'; math: string };

// A formula's delimiters. `close` answers the match of an opener found at
// `at`: its end and inner text; "none" when this opener does not match; or
// "dead" when no later opener of this kind can match either (its closer does
// not occur again), so the text is never rescanned for it. Each split is
// thereby linear in the text: an answer that streams unclosed openers costs
// one scan per render, not one per opener.
interface Delimiter {
  open: string;
  close(text: string, at: number): { end: number; inner: string } | 'none' | 'dead';
}

// The shortest span up to `closer`, line feeds allowed.
function spanTo(open: string, closer: string): Delimiter {
  return {
    open,
    close(text, at) {
      const end = text.indexOf(closer, at + open.length);
      return end < 0
        ? 'dead'
        : { end: end + closer.length, inner: text.slice(at + open.length, end) };
    },
  };
}

// "$", one or more characters that are neither "$" nor a line feed, "$". Two
// prices on one line read as a formula ("$5 and $10" typesets "5 and "):
// that is the documented behaviour the answers are written against.
const DOLLAR_INLINE: Delimiter = {
  open: '$',
  close(text, at) {
    let k = at + 1;
    while (k < text.length && text[k] !== '$' && text[k] !== '\n') k++;
    if (k < text.length && text[k] === '$' && k > at + 1)
      return { end: k + 1, inner: text.slice(at + 1, k) };
    return 'none';
  },
};

// "\[ … \]" or "$$ … $$"; "\( … \)" or "$ … $". The earliest opener wins.
const DISPLAY_MATH = [spanTo('\\[', '\\]'), spanTo('$$', '$$')];
const INLINE_MATH = [spanTo('\\(', '\\)'), DOLLAR_INLINE];

function splitBy(delimiters: Delimiter[], text: string, kind: 'inline' | 'display'): MathSegment[] {
  const out: MathSegment[] = [];
  // Next opener of each kind at or after `from`; -1 once none can match.
  const next = delimiters.map((d) => text.indexOf(d.open));
  let last = 0;
  let from = 0;
  for (;;) {
    let pick = -1;
    for (let i = 0; i < delimiters.length; i++) {
      if (next[i] >= 0 && next[i] < from) next[i] = text.indexOf(delimiters[i].open, from);
      if (next[i] >= 0 && (pick < 0 || next[i] < next[pick])) pick = i;
    }
    if (pick < 0) break;
    const at = next[pick];
    const match = delimiters[pick].close(text, at);
    if (match === 'dead') {
      next[pick] = -1;
    } else if (match === 'none') {
      next[pick] = text.indexOf(delimiters[pick].open, at + 1);
    } else {
      if (at > last) out.push({ kind: 'text', text: text.slice(last, at) });
      out.push({ kind, math: match.inner } as MathSegment);
      last = from = match.end;
    }
  }
  if (last < text.length) out.push({ kind: 'text', text: text.slice(last) });
  if (out.length === 0) out.push({ kind: 'text', text });
  return out;
}

/** Splits out display formulas ("\[…\]", "$$…$$"); the inner text is not trimmed. */
export function splitDisplayMath(text: string): MathSegment[] {
  return splitBy(DISPLAY_MATH, text, 'display');
}

/** Splits out inline formulas ("\(…\)", "$…$"). */
export function splitInlineMath(text: string): MathSegment[] {
  return splitBy(INLINE_MATH, text, 'inline');
}

function escapeHtml(s: string): string {
  return s
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Model text must not make links, images or HTML attributes: \href, \url,
// \includegraphics, \htmlClass, \htmlId, \htmlStyle and \htmlData are all
// refused and shown as errors in place.
const REFUSE_ALL = (): boolean => false;

// Bounds on what one formula may cost: sizes in em (a huge \rule or \kern
// would make a page-sized box) and macro expansions (a self-expanding macro
// would otherwise run until KaTeX's default of 1000 on every render).
export const MATH_MAX_SIZE_EM = 20;
export const MATH_MAX_EXPAND = 200;

const KATEX_OPTIONS = {
  throwOnError: false,
  strict: false,
  trust: REFUSE_ALL,
  maxSize: MATH_MAX_SIZE_EM,
  maxExpand: MATH_MAX_EXPAND,
} as const;

// Formulas of one conversation repeat on every token; the bound keeps a long
// session from holding every formula it ever showed.
const CACHE_LIMIT = 1000;
const cache = new Map<string, string>();

function typeset(tex: string, display: boolean): string {
  try {
    return katex.renderToString(tex, { ...KATEX_OPTIONS, displayMode: display });
  } catch {
    return `<code>${escapeHtml(tex)}</code>`;
  }
}

/** Drops the typeset formulas kept so far (benchmarks measure cold typesetting with it). */
export function clearMathCache(): void {
  cache.clear();
}

/**
 * HTML of one typeset formula. Parse errors render in place (source in the
 * error colour, the message as tooltip); any other failure gives the escaped
 * source in a code element.
 */
export function renderMath(tex: string, display: boolean): string {
  const key = (display ? 'D' : 'I') + tex;
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  const html = typeset(tex, display);
  if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  cache.set(key, html);
  return html;
}
