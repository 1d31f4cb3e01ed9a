import { bench, describe } from 'vitest';
import { ThinkStreamFilter } from './think';

// 1 MB of streamed answer fed in 10-character pieces, three shapes: plain
// prose, prose dense with "<" and tags, and one reasoning block spanning it all.
const MB = 1 << 20;
function pieces(text: string): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i += 10) out.push(text.slice(i, i + 10));
  return out;
}
function fill(unit: string): string {
  return unit.repeat(Math.ceil(MB / unit.length)).slice(0, MB);
}

const plain = pieces(fill('The quick brown fox jumps over the lazy dog. '));
const tagged = pieces(fill('a < b <thi <b>x</b> <think>plan</think> shown </thinking> '));
const hidden = pieces(`<think>${fill('reasoning about the question at length ')}</think>done`);

function run(list: string[]): void {
  const f = new ThinkStreamFilter();
  for (const p of list) f.push(p);
  f.flush();
}

describe('ThinkStreamFilter, 1 MB in 10-character pieces', () => {
  bench('plain prose', () => run(plain), { iterations: 5 });
  bench('dense with "<" and tags', () => run(tagged), { iterations: 5 });
  bench('one reasoning block over the whole stream', () => run(hidden), { iterations: 5 });
});
