// Rich rendering of one assistant message in the overlay: code boxes, tables,
// display math and line blocks (paragraphs, headings, lists, quotes). It keeps
// no state of its own: every streamed token renders the whole message again
// from its text. Runs on the overlay page's event loop.

import 'katex/dist/katex.min.css';
import './answer.css';
import { memo, useCallback, useLayoutEffect, useRef } from 'react';
import { stripThinking } from './think';
import { parseAnswerBlocks, type AnswerBlock } from './blocks';
import { parseLineBlocks, type LineBlock } from './lines';
import { splitDisplayMath } from './math';
import { InlineText, MathBox } from './InlineText';

/** Writes a code block's text to the clipboard (the overlay: host first, then the web view, then refocus). */
export type CopyCode = (text: string) => void;

function copyWithWebView(text: string): void {
  // A failing clipboard shows nothing.
  navigator.clipboard?.writeText(text).catch(() => undefined);
}

function CodeBox({ lang, text, onCopy }: { lang: string; text: string; onCopy: CopyCode }) {
  return (
    <div className="ans-codebox">
      <div className="ans-codebox-head">
        <span className="ans-codebox-lang">{(lang || 'code').toUpperCase()}</span>
        <button type="button" className="ans-codebox-copy" title="Copy code" onClick={() => onCopy(text)}>
          Copy
        </button>
      </div>
      <pre className="ans-codebox-pre">
        <code>{text}</code>
      </pre>
    </div>
  );
}

function TableBox({ header, rows }: { header: string[]; rows: string[][] }) {
  return (
    <div className="ans-table-wrap">
      <table className="ans-table">
        <thead>
          <tr>
            {header.map((cell, i) => (
              <th key={i}>{cell}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, r) => (
            <tr key={r}>
              {row.map((cell, c) => (
                <td key={c}>
                  <InlineText text={cell} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Line({ block }: { block: LineBlock }) {
  switch (block.kind) {
    case 'heading': {
      const Tag = (['h1', 'h2', 'h3'] as const)[block.level - 1];
      return (
        <Tag className={`ans-h${block.level}`}>
          <InlineText text={block.text} />
        </Tag>
      );
    }
    case 'list': {
      const Tag = block.ordered ? 'ol' : 'ul';
      return (
        <Tag className="ans-list">
          {block.items.map((item, i) => (
            <li key={i}>
              <InlineText text={item} />
            </li>
          ))}
        </Tag>
      );
    }
    case 'quote':
      return (
        <blockquote className="ans-quote">
          <InlineText text={block.text} />
        </blockquote>
      );
    default:
      return (
        <p className="ans-p">
          <InlineText text={block.text} />
        </p>
      );
  }
}

function TextSegment({ text }: { text: string }) {
  const lines = parseLineBlocks(text);
  if (lines.length === 0) {
    return (
      <div className="ans-lines">
        <InlineText text={text} />
      </div>
    );
  }
  return (
    <div className="ans-lines">
      {lines.map((block, i) => (
        <Line key={i} block={block} />
      ))}
    </div>
  );
}

function TextBlockView({ text }: { text: string }) {
  return (
    <div className="ans-segments">
      {splitDisplayMath(text).map((seg, i) =>
        seg.kind === 'text' ? (
          <TextSegment key={i} text={seg.text} />
        ) : (
          <MathBox key={i} tex={seg.math} display />
        ),
      )}
    </div>
  );
}

function BlockView({ block, onCopy }: { block: AnswerBlock; onCopy: CopyCode }) {
  switch (block.kind) {
    case 'code':
      return <CodeBox lang={block.lang} text={block.text} onCopy={onCopy} />;
    case 'table':
      return <TableBox header={block.header} rows={block.rows} />;
    default:
      return <TextBlockView text={block.text} />;
  }
}

function sameCells(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((cell, i) => cell === b[i]);
}

function sameBlock(a: AnswerBlock, b: AnswerBlock): boolean {
  if (a.kind === 'text' && b.kind === 'text') return a.text === b.text;
  if (a.kind === 'code' && b.kind === 'code') return a.lang === b.lang && a.text === b.text;
  if (a.kind === 'table' && b.kind === 'table') {
    return (
      sameCells(a.header, b.header) &&
      a.rows.length === b.rows.length &&
      a.rows.every((row, i) => sameCells(row, b.rows[i]))
    );
  }
  return false;
}

// Every streamed token parses the message again into new block objects; a
// block whose content did not change (all but the last, mostly) is not
// rendered again, so a token costs the last block, not the whole message.
const Block = memo(
  BlockView,
  (prev, next) => prev.onCopy === next.onCopy && sameBlock(prev.block, next.block),
);

function Placeholder() {
  return <div className="ans-placeholder">Thinking…</div>;
}

export interface RichAnswerProps {
  content: string;
  /** The overlay's streaming flag: on from each "sync-chat" until "stream-end". */
  streaming: boolean;
  onCopyCode?: CopyCode;
}

function RichAnswerView({ content, streaming, onCopyCode = copyWithWebView }: RichAnswerProps) {
  // A stable handler for the blocks, so that a new callback from the page
  // does not render every block again; it always calls the latest one.
  const copyRef = useRef(onCopyCode);
  useLayoutEffect(() => {
    copyRef.current = onCopyCode;
  });
  const onCopy = useCallback((text: string) => copyRef.current(text), []);
  const s = stripThinking(content);
  if (s === '') return streaming ? <Placeholder /> : null;
  const blocks = parseAnswerBlocks(s, streaming);
  if (blocks.length === 0) return streaming ? <Placeholder /> : <div className="ans-rich">{s}</div>;
  return (
    <div className="ans-rich">
      {blocks.map((block, i) => (
        <Block key={i} block={block} onCopy={onCopy} />
      ))}
    </div>
  );
}

// The overlay renders the whole conversation on every token; earlier
// messages, whose props did not change, are skipped.
export const RichAnswer = memo(RichAnswerView);
