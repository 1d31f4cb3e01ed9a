// Inline rendering shared by the rich and the history rendering: inline
// formulas typeset by KaTeX, the rest through the inline markup rules. Model
// text only ever reaches the DOM as text nodes; the one HTML string inserted
// is KaTeX's own output.

import { Fragment, type ReactNode } from 'react';
import { renderInlineMarkup, type InlineSpan } from './inline';
import { renderMath, splitInlineMath } from './math';

export function MathBox({ tex, display }: { tex: string; display: boolean }) {
  return (
    <span
      className={display ? 'ans-math-display' : 'ans-math-inline'}
      dangerouslySetInnerHTML={{ __html: renderMath(tex, display) }}
    />
  );
}

function Span({ span }: { span: InlineSpan }): ReactNode {
  switch (span.kind) {
    case 'code':
      return <code className="ans-code-inline">{span.text}</code>;
    case 'bold':
      return <strong className="ans-bold">{span.text}</strong>;
    case 'italic':
      return <em className="ans-italic">{span.text}</em>;
    default:
      return span.text;
  }
}

export function InlineText({ text }: { text: string }) {
  return (
    <>
      {splitInlineMath(text).map((seg, i) =>
        seg.kind === 'text' ? (
          <Fragment key={i}>
            {renderInlineMarkup(seg.text).map((span, j) => (
              <Span key={j} span={span} />
            ))}
          </Fragment>
        ) : (
          <MathBox key={i} tex={seg.math} display={false} />
        ),
      )}
    </>
  );
}
