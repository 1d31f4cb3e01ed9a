// @vitest-environment jsdom
// Cost of one streamed token in the overlay: every "append-token" renders the
// whole assistant message again from its text. The message grows to 4,000
// tokens with prose, inline and display math, a table and a code block; the
// figures are the cost of re-rendering it for one more token at the end.
import { bench, describe } from 'vitest';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { RichAnswer } from './RichAnswer';
import { parseAnswerBlocks } from './blocks';
import { stripThinking } from './think';
import { clearMathCache } from './math';

const SECTION = [
  '## Step {n}: the quadratic case',
  'For a quadratic $ax^2 + bx + c = 0$ with $a \\neq 0$, the roots follow from completing the square, and the **discriminant** $\\Delta = b^2 - 4ac$ tells how many there are. Note the `solve()` helper and the _edge_ case $a = 0$.',
  '$$x_{1,2} = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a} + {n}$$',
  '- when $\\Delta > 0$ there are two real roots',
  '- when $\\Delta = 0$ there is one double root',
  '- otherwise the roots are complex: $x = \\frac{-b}{2a} \\pm i\\frac{\\sqrt{-\\Delta}}{2a}$',
  '',
  '| Case | Condition | Roots |',
  '|---|---|---|',
  '| two real | $\\Delta > 0$ | **2** |',
  '| double | $\\Delta = 0$ | 1 |',
  '| complex | $\\Delta < 0$ | 2 conjugate |',
  '',
  '```python',
  'import math',
  'def solve(a, b, c):',
  '    d = b * b - 4 * a * c',
  '    if d < 0:',
  '        return None',
  '    r = math.sqrt(d)',
  '    return ((-b + r) / (2 * a), (-b - r) / (2 * a))',
  '```',
  '',
  '> Tip: check $a$ before dividing; prices such as $5 and $10 stay text.',
  '',
].join('\n');

function tokensOf(text: string): string[] {
  return text.match(/\s*\S{1,4}|\s+/g) ?? [];
}

let body = '';
for (let n = 1; tokensOf(body).length < 4000; n++) body += SECTION.replaceAll('{n}', String(n)) + '\n';
const tokens = tokensOf(body).slice(0, 4000);
const prefixes: string[] = [];
{
  let acc = '';
  for (const t of tokens) prefixes.push((acc += t));
}
const full = prefixes[prefixes.length - 1];
const almost = prefixes[prefixes.length - 2];

const host = document.createElement('div');
document.body.appendChild(host);
const root = createRoot(host);
const show = (content: string) => flushSync(() => root.render(<RichAnswer content={content} streaming />));

// The whole stream once, as the overlay sees it, with the per-token cost of
// the last 100 tokens.
{
  clearMathCache();
  const t0 = performance.now();
  let lastHundred = 0;
  prefixes.forEach((p, i) => {
    const a = performance.now();
    show(p);
    if (i >= prefixes.length - 100) lastHundred += performance.now() - a;
  });
  const total = performance.now() - t0;
  console.log(
    `stream of ${tokens.length} tokens (${full.length} chars, ${parseAnswerBlocks(full, true).length} blocks): ` +
      `total ${total.toFixed(0)} ms, mean ${(total / tokens.length).toFixed(2)} ms/token, ` +
      `last 100 tokens ${(lastHundred / 100).toFixed(2)} ms/token`,
  );
}

let flip = false;
describe('one more token at 4,000 tokens', () => {
  bench('rich rendering, re-render of the whole message', () => {
    flip = !flip;
    show(flip ? full : almost);
  }, { iterations: 60, warmupIterations: 5 });

  bench('same, every formula typeset afresh (no formula cache)', () => {
    flip = !flip;
    clearMathCache();
    show(flip ? full : almost);
  }, { iterations: 20, warmupIterations: 2 });

  bench('parse only (stripThinking + parseAnswerBlocks)', () => {
    flip = !flip;
    parseAnswerBlocks(stripThinking(flip ? full : almost), true);
  }, { iterations: 200, warmupIterations: 10 });
});
