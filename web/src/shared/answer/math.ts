// TeX math in answers: finding the formulas and typesetting them with KaTeX,
// one formula at a time. Pure; the typeset markup is cached per formula
// because the overlay typesets the whole answer again on every streamed
// token.

import katex from 'katex';

export type MathSegment =
  | { kind: 'text'; text: string }
  | { kind: 'inline'; math: string }
  | { kind: 'display'; math: string };

// "\[ … \]" or "$$ … $$", shortest span, line feeds allowed.
const DISPLAY_MATH = /\\\[([\s\S]*?)\\\]|\$\$([\s\S]*?)\$\$/g;

// "\( … \)", shortest span, line feeds allowed; or "$", one or more
// characters that are neither "$" nor a line feed, "$" (shortest span). Two
// prices on one line read as a formula ("$5 and $10" typesets "5 and "):
// that is the documented behaviour the answers are written against.
const INLINE_MATH = /\\\(([\s\S]*?)\\\)|\$([^$\n]+?)\$/g;

function splitBy(
  re: RegExp,
  text: string,
  kind: 'inline' | 'display',
): MathSegment[] {
  const out: MathSegment[] = [];
  let last = 0;
  re.lastIndex = 0;
  for (let m = re.exec(text); m !== null; m = re.exec(text)) {
    if (m.index > last) out.push({ kind: 'text', text: text.slice(last, m.index) });
    const math = m[1] ?? m[2];
    out.push({ kind, math } as MathSegment);
    last = m.index + m[0].length;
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

const KATEX_OPTIONS = {
  throwOnError: false,
  strict: false,
  trust: REFUSE_ALL,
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
