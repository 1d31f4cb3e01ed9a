// Line-level structure of a text segment in the rich rendering: paragraphs,
// headings, bulleted and numbered lists and quotes. Pure.

export type LineBlock =
  | { kind: 'paragraph'; text: string }
  | { kind: 'heading'; level: 1 | 2 | 3; text: string }
  | { kind: 'list'; ordered: boolean; items: string[] }
  | { kind: 'quote'; text: string };

const HEADING = /^(#{1,3})\s+(.+)$/;
const BULLET = /^[-*]\s+(.+)$/;
const NUMBERED = /^\d+\.\s+(.+)$/;

/**
 * Groups the lines of a text segment. Lines are trimmed first; a paragraph
 * joins its lines with single spaces; list numbers in the source are dropped.
 * An empty result means the caller shows the segment as it is.
 */
export function parseLineBlocks(text: string): LineBlock[] {
  const out: LineBlock[] = [];
  let para: string[] = [];
  let list: { ordered: boolean; items: string[] } | null = null;

  const closePara = () => {
    const joined = para.join(' ').trim();
    if (joined !== '') out.push({ kind: 'paragraph', text: joined });
    para = [];
  };
  const closeList = () => {
    if (list && list.items.length > 0) out.push({ kind: 'list', ...list });
    list = null;
  };
  const addItem = (ordered: boolean, item: string) => {
    closePara();
    if (list && list.ordered !== ordered) closeList();
    if (!list) list = { ordered, items: [] };
    list.items.push(item);
  };

  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '') {
      closePara();
      closeList();
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      closePara();
      closeList();
      out.push({ kind: 'heading', level: heading[1].length as 1 | 2 | 3, text: heading[2] });
      continue;
    }
    const bullet = BULLET.exec(line);
    if (bullet) {
      addItem(false, bullet[1]);
      continue;
    }
    const numbered = NUMBERED.exec(line);
    if (numbered) {
      addItem(true, numbered[1]);
      continue;
    }
    if (line.startsWith('> ')) {
      closePara();
      closeList();
      out.push({ kind: 'quote', text: line.slice(2) });
      continue;
    }
    closeList();
    para.push(line);
  }
  closePara();
  closeList();
  return out;
}
