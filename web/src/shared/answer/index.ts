// Answer text helpers shared by the pages.
export { stripThinking, ThinkStreamFilter } from './think';
export { parseAnswerBlocks, type AnswerBlock, type TextBlock, type CodeBlock, type TableBlock } from './blocks';
export { splitDisplayMath, splitInlineMath, renderMath, type MathSegment } from './math';
export { renderInlineMarkup, type InlineSpan } from './inline';
export { RichAnswer, type RichAnswerProps, type CopyCode } from './RichAnswer';
export { HistoryAnswer } from './HistoryAnswer';
