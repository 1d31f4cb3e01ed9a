import { describe, expect, it } from 'vitest';
import { renderMath, splitDisplayMath, splitInlineMath, type MathSegment } from './math';

describe('splitDisplayMath', () => {
  it.each([
    ['', [{ kind: 'text', text: '' }]],
    ['plain', [{ kind: 'text', text: 'plain' }]],
    [
      'a $$x^2$$ b',
      [
        { kind: 'text', text: 'a ' },
        { kind: 'display', math: 'x^2' },
        { kind: 'text', text: ' b' },
      ],
    ],
    [
      '\\[ a\n+b \\]$$c$$',
      [
        { kind: 'display', math: ' a\n+b ' },
        { kind: 'display', math: 'c' },
      ],
    ],
    // The earliest match wins, each the shortest span.
    [
      '$$a$$ \\[b\\] $$c',
      [
        { kind: 'display', math: 'a' },
        { kind: 'text', text: ' ' },
        { kind: 'display', math: 'b' },
        { kind: 'text', text: ' $$c' },
      ],
    ],
  ])('splits %j', (text, segments) => {
    expect(splitDisplayMath(text)).toEqual(segments);
  });
});

describe('splitInlineMath', () => {
  it.each([
    ['$x$', [{ kind: 'inline', math: 'x' }]],
    [
      'area $\\pi r^2$ and \\(a\nb\\)',
      [
        { kind: 'text', text: 'area ' },
        { kind: 'inline', math: '\\pi r^2' },
        { kind: 'text', text: ' and ' },
        { kind: 'inline', math: 'a\nb' },
      ],
    ],
    // Two prices on a line make a formula of what lies between them.
    [
      '$5 and $10',
      [
        { kind: 'inline', math: '5 and ' },
        { kind: 'text', text: '10' },
      ],
    ],
    [
      'costs $5 or $10 today',
      [
        { kind: 'text', text: 'costs ' },
        { kind: 'inline', math: '5 or ' },
        { kind: 'text', text: '10 today' },
      ],
    ],
    ['$a\nb$', [{ kind: 'text', text: '$a\nb$' }]],
    ['$$', [{ kind: 'text', text: '$$' }]],
  ])('splits %j', (text, segments) => {
    expect(splitInlineMath(text)).toEqual(segments);
  });
});

// The splits as the regular expressions state them (quadratic on unclosed
// openers); the linear scanner must give the same segments.
function referenceSplit(re: RegExp, text: string, kind: 'inline' | 'display') {
  const out: MathSegment[] = [];
  let last = 0;
  for (const m of text.matchAll(re)) {
    if (m.index > last) out.push({ kind: 'text', text: text.slice(last, m.index) });
    out.push({ kind, math: m[1] ?? m[2] } as MathSegment);
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ kind: 'text', text: text.slice(last) });
  if (out.length === 0) out.push({ kind: 'text', text });
  return out;
}

describe('formula scans', () => {
  it('match the documented patterns on random text', () => {
    const pieces = ['$', '$$', '\\[', '\\]', '\\(', '\\)', '\n', 'a', ' ', '\\'];
    let seed = 12345;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let n = 0; n < 3000; n++) {
      let text = '';
      const length = Math.floor(random() * 14);
      for (let i = 0; i < length; i++) text += pieces[Math.floor(random() * pieces.length)];
      expect(splitDisplayMath(text), text).toEqual(
        referenceSplit(/\\\[([\s\S]*?)\\\]|\$\$([\s\S]*?)\$\$/g, text, 'display'),
      );
      expect(splitInlineMath(text), text).toEqual(
        referenceSplit(/\\\(([\s\S]*?)\\\)|\$([^$\n]+?)\$/g, text, 'inline'),
      );
    }
  });

  it('scan a long answer of unclosed openers once, not once per opener', () => {
    const openers = '\\[ \\( '.repeat(60_000); // 480 KB: quadratic scans would take minutes
    expect(splitDisplayMath(openers)).toEqual([{ kind: 'text', text: openers }]);
    expect(splitInlineMath(openers)).toEqual([{ kind: 'text', text: openers }]);
  });
});

describe('renderMath', () => {
  it('caps sizes and macro expansion', () => {
    const rule = renderMath('\\rule{500em}{500em}', false);
    expect(rule).not.toContain('width:500em');
    expect(rule).toContain('border-right-width:20em');
    const html = renderMath('\\def\\a{\\a\\a}\\a', false);
    expect(html).toContain('katex-error');
    expect(html).toContain('Too many expansions');
  });

  it('typesets inline and display formulas', () => {
    const inline = renderMath('x^2', false);
    expect(inline).toContain('class="katex"');
    expect(inline).not.toContain('katex-display');
    expect(renderMath('x^2', true)).toContain('katex-display');
  });

  it('shows a parse error in place instead of failing', () => {
    const html = renderMath('\\frac{1}{', false);
    expect(html).toContain('katex-error');
    expect(html).toContain('title="ParseError');
  });

  it.each([
    '\\href{https://x.test}{a}',
    '\\url{https://x.test}',
    '\\includegraphics{a.png}',
    '\\htmlClass{c}{x}',
    '\\htmlId{i}{x}',
    '\\htmlStyle{color:red}{x}',
    '\\htmlData{a=b}{x}',
  ])('refuses %s', (tex) => {
    const html = renderMath(tex, false);
    expect(html).not.toMatch(/<a\b|<img\b|href=|data-a=|id="i"|style="color:red/);
  });

  it('passes model text through escaped', () => {
    const html = renderMath('\\text{<img src=x onerror=alert(1)>}', false);
    expect(html).not.toContain('<img');
  });
});
