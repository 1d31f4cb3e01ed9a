// History rendering of one assistant message (chat history page): display
// and inline math, inline markup, and blank lines as breaks. Fences, tables,
// lists, headings and quotes show their markers as typed.

import 'katex/dist/katex.min.css';
import './answer.css';
import { Fragment } from 'react';
import { stripThinking } from './think';
import { splitDisplayMath } from './math';
import { InlineText, MathBox } from './InlineText';

function TextLines({ text }: { text: string }) {
  const lines = text.split(/\r?\n/);
  return (
    <>
      {lines.map((line, i) =>
        line.trim() === '' ? (
          <span key={i} className="ans-break">
            <br />
          </span>
        ) : (
          <Fragment key={i}>
            <InlineText text={line} />
            {i < lines.length - 1 ? ' ' : null}
          </Fragment>
        ),
      )}
    </>
  );
}

export function HistoryAnswer({ content }: { content: string }) {
  const s = stripThinking(content);
  if (s === '') return null;
  return (
    <div className="ans-history">
      {splitDisplayMath(s).map((seg, i) =>
        seg.kind === 'text' ? (
          <TextLines key={i} text={seg.text} />
        ) : (
          <MathBox key={i} tex={seg.math} display />
        ),
      )}
    </div>
  );
}
