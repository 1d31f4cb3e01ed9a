import { describe, expect, it } from 'vitest';
import { renderMath, splitDisplayMath, splitInlineMath } from './math';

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
    ['$5 and $10', [{ kind: 'inline', math: '5 and ' }, { kind: 'text', text: '10' }]],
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

describe('renderMath', () => {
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

  it.each(['\\href{https://x.test}{a}', '\\url{https://x.test}', '\\includegraphics{a.png}', '\\htmlClass{c}{x}', '\\htmlId{i}{x}', '\\htmlStyle{color:red}{x}', '\\htmlData{a=b}{x}'])(
    'refuses %s',
    (tex) => {
      const html = renderMath(tex, false);
      expect(html).not.toMatch(/<a\b|<img\b|href=|data-a=|id="i"|style="color:red/);
    },
  );

  it('passes model text through escaped', () => {
    const html = renderMath('\\text{<img src=x onerror=alert(1)>}', false);
    expect(html).not.toContain('<img');
  });
});
