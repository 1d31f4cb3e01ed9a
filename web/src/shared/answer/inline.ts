// Inline markup of one line of an answer: `code`, **bold**, __bold__, *italic*
// and _italic_. No nesting: the text between markers is shown literally.
// Pure.

export interface InlineSpan {
  kind: 'plain' | 'code' | 'bold' | 'italic';
  text: string;
}

// Alternatives in priority order; at each position the first that matches
// wins, and the earliest position wins overall. Markers inside words count.
const INLINE_MARKUP = /`([^`]+)`|\*\*(.*?)\*\*|__(.*?)__|\*([^*\n]+?)\*|_([^_\n]+?)_/g;

const KIND_BY_GROUP: readonly InlineSpan['kind'][] = ['code', 'bold', 'bold', 'italic', 'italic'];

export function renderInlineMarkup(line: string): InlineSpan[] {
  const out: InlineSpan[] = [];
  let last = 0;
  INLINE_MARKUP.lastIndex = 0;
  for (let m = INLINE_MARKUP.exec(line); m !== null; m = INLINE_MARKUP.exec(line)) {
    if (m.index > last) out.push({ kind: 'plain', text: line.slice(last, m.index) });
    const g = m.findIndex((v, idx) => idx > 0 && v !== undefined);
    out.push({ kind: KIND_BY_GROUP[g - 1], text: m[g] });
    last = m.index + m[0].length;
  }
  if (last < line.length || out.length === 0) out.push({ kind: 'plain', text: line.slice(last) });
  return out;
}
