import { bench, describe } from 'vitest';
import { splitDisplayMath, splitInlineMath } from './math';

// What one streamed token costs the formula scans of a 40 KB answer: the
// whole answer is split again on every token. Unclosed openers were the
// quadratic case (each opener rescanned the rest of the answer).
const KB40 = 40 * 1024;
const fill = (unit: string) => unit.repeat(Math.ceil(KB40 / unit.length)).slice(0, KB40);
const unclosed = fill('\\[ \\( ');
const prose = fill('The area is $\\pi r^2$ and \\[ e^{i\\pi} + 1 = 0 \\] holds. ');

function split(text: string): void {
  for (const seg of splitDisplayMath(text)) if (seg.kind === 'text') splitInlineMath(seg.text);
}

describe('formula scans of a 40 KB answer, per render', () => {
  bench('40 KB of unclosed openers', () => split(unclosed));
  bench('40 KB of prose with formulas', () => split(prose));
});
