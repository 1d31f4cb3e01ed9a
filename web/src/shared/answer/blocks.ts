// Block grammar of model answers: fenced code, pipe tables and everything
// else as text. Not a markdown implementation; these rules are the whole
// grammar. Pure; called on every streamed token by the overlay, so it makes
// one pass over the lines.

export interface TextBlock {
  kind: 'text';
  /** Trimmed, never empty. */
  text: string;
}

export interface CodeBlock {
  kind: 'code';
  /** May be empty. */
  lang: string;
  /** The lines between the fences joined by '\n', untrimmed. */
  text: string;
}

export interface TableBlock {
  kind: 'table';
  header: string[];
  /** Rows need not have as many cells as the header. */
  rows: string[][];
}

export type AnswerBlock = TextBlock | CodeBlock | TableBlock;

const FENCE = '```';
const FENCE_LANG = /^```([\p{L}\p{N}_]*)/u;
const ALIGN_CELL = String.raw`\s*:?-{3,}:?\s*`;
const ALIGNMENT_ROW = new RegExp(`^\\|?${ALIGN_CELL}(?:\\|${ALIGN_CELL})+\\|?$`);
const BOLD_PAIR = /\*\*(.+?)\*\*/g;

/** Cells of a table line: outer pipes dropped, split at every '|', trimmed, '**x**' → 'x'. */
export function tableCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith('|')) s = s.slice(1);
  if (s.endsWith('|')) s = s.slice(0, -1);
  return s.split('|').map((c) => c.trim().replace(BOLD_PAIR, '$1'));
}

function isRowLine(line: string): boolean {
  return line.includes('|') && tableCells(line).length >= 2;
}

export function isAlignmentRow(line: string): boolean {
  return ALIGNMENT_ROW.test(line.trim());
}

interface TableRead {
  block: TableBlock;
  /** Lines used: header, alignment row if any, body rows. */
  used: number;
}

/** Reads a table whose header is lines[i]; null when there is none there. */
export function readTable(lines: readonly string[], i: number): TableRead | null {
  const headerLine = lines[i];
  if (!isRowLine(headerLine)) return null;
  let j = i + 1;
  if (j < lines.length && isAlignmentRow(lines[j])) j++;
  const rows: string[][] = [];
  while (j < lines.length && lines[j].trim() !== '' && isRowLine(lines[j])) {
    rows.push(tableCells(lines[j]));
    j++;
  }
  if (rows.length === 0) return null;
  return { block: { kind: 'table', header: tableCells(headerLine), rows }, used: j - i };
}

/**
 * Splits an answer into blocks. With `streaming` set, a table that reaches
 * the end of the text with fewer than two body rows stays text, so a half
 * received table does not flicker between text and table on every token.
 */
export function parseAnswerBlocks(text: string, streaming = false): AnswerBlock[] {
  const blocks: AnswerBlock[] = [];
  if (text.trim() === '') return blocks;
  const lines = text.split(/\r?\n/);

  let pending: string[] = [];
  let inCode = false;
  let codeLang = '';
  let codeLines: string[] = [];

  const closeText = () => {
    const joined = pending.join('\n').trim();
    if (joined !== '') blocks.push({ kind: 'text', text: joined });
    pending = [];
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.startsWith(FENCE)) {
      if (inCode) {
        blocks.push({ kind: 'code', lang: codeLang, text: codeLines.join('\n') });
        inCode = false;
      } else {
        closeText();
        inCode = true;
        codeLang = FENCE_LANG.exec(line)?.[1] ?? '';
        codeLines = [];
      }
      continue;
    }
    if (inCode) {
      codeLines.push(line);
      continue;
    }
    const table = readTable(lines, i);
    if (table) {
      const reachesEnd = i + table.used === lines.length;
      if (!(streaming && reachesEnd && table.block.rows.length < 2)) {
        closeText();
        blocks.push(table.block);
        i += table.used - 1;
        continue;
      }
    }
    pending.push(line);
  }

  if (inCode) blocks.push({ kind: 'code', lang: codeLang, text: codeLines.join('\n') });
  else closeText();
  return blocks;
}
