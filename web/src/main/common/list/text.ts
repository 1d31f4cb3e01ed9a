/**
 * The first `limit` characters followed by "…" when the text is longer, else
 * the text whole. Characters are code points, so a cut never splits an emoji
 * or another character outside the basic plane.
 */
export function shorten(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let count = 0;
  let i = 0;
  while (i < text.length && count < limit) {
    const code = text.codePointAt(i)!;
    i += code > 0xffff ? 2 : 1;
    count++;
  }
  return i < text.length ? `${text.slice(0, i)}…` : text;
}
