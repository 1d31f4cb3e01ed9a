import { describe, expect, it } from 'vitest';
import { ThinkStreamFilter, stripThinking } from './think';

describe('stripThinking', () => {
  it.each([
    ['<THINK>plan</THINK>Hello', 'Hello'],
    ['<think>unfinished', '<think>unfinished'],
    ['a\n\n\n\nb', 'a\n\nb'],
    ['<think>x\ny</think>\n\n\nA<thinking>z</thinking>B', 'AB'],
    ['  keep <think>a</think> both <think>b</think> ends  ', 'keep  both  ends'],
  ])('%j -> %j', (input, expected) => {
    expect(stripThinking(input)).toBe(expected);
  });
});

function run(chunks: string[]): { pushes: string[]; flushed: string } {
  const f = new ThinkStreamFilter();
  const pushes = chunks.map((c) => f.push(c));
  return { pushes, flushed: f.flush() };
}

describe('ThinkStreamFilter', () => {
  it('holds back a partial opener and hides the block across pieces', () => {
    expect(run(['Hel', 'lo <thi', 'nk>plan</think> world'])).toEqual({
      pushes: ['Hel', 'lo ', ' world'],
      flushed: '',
    });
  });

  it.each([
    { chunks: ['<think>abc'], pushes: [''], flushed: '' },
    { chunks: ['a < b'], pushes: ['a < b'], flushed: '' },
    { chunks: ['x </'], pushes: ['x '], flushed: '</' },
    { chunks: ['<thinking> … </think> rest'], pushes: [' rest'], flushed: '' },
    { chunks: ['A<THINKING>', 'x</THINK', 'ING>B'], pushes: ['A', '', 'B'], flushed: '' },
    // A closer split across many pieces inside a long hidden block.
    {
      chunks: ['<think>', 'long ', 'reasoning <', '/', 'thi', 'nk', '>', 'ok'],
      pushes: ['', '', '', '', '', '', '', 'ok'],
      flushed: '',
    },
    // A tail that never became a tag comes out at the end, trimmed.
    { chunks: ['end <thin'], pushes: ['end '], flushed: '<thin' },
    { chunks: ['<thi<'], pushes: ['<thi'], flushed: '<' },
    { chunks: ['a', '', 'b'], pushes: ['a', '', 'b'], flushed: '' },
  ])('$chunks', ({ chunks, pushes, flushed }) => {
    expect(run(chunks)).toEqual({ pushes, flushed });
  });

  it('releases the same visible text whatever the chunking', () => {
    const text = 'Intro <think>step 1\n</think>Answer <b>x</b> <thinking>more</thinking>done <';
    const whole = run([text]);
    for (const size of [1, 2, 3, 7]) {
      const pieces: string[] = [];
      for (let i = 0; i < text.length; i += size) pieces.push(text.slice(i, i + size));
      const r = run(pieces);
      expect(r.pushes.join('') + r.flushed).toBe(whole.pushes.join('') + whole.flushed);
    }
    expect(whole.pushes.join('')).toBe('Intro Answer <b>x</b> done ');
  });
});
