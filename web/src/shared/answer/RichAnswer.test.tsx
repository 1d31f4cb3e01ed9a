// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { RichAnswer } from './RichAnswer';
import { HistoryAnswer } from './HistoryAnswer';

afterEach(cleanup);

const TABLE_1 = '| a | b |\n|---|---|\n| 1 | 2 |';

describe('RichAnswer', () => {
  it.each([
    ['', true, 'Thinking…'],
    ['', false, null],
    ['<think>only reasoning</think>', true, 'Thinking…'],
    ['<think>only reasoning</think>', false, null],
  ])('placeholder for %j while streaming=%s', (content, streaming, shown) => {
    const { container } = render(<RichAnswer content={content} streaming={streaming} />);
    expect(container.textContent || null).toBe(shown);
  });

  it('hides reasoning and renders headings, lists, quotes and inline markup', () => {
    const { container } = render(
      <RichAnswer
        streaming={false}
        content={'<think>secret</think># Title\nSome **bold** and `code`.\n\n1. one\n2. two\n- three\n> note'}
      />,
    );
    expect(container.textContent).not.toContain('secret');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Title');
    expect(container.querySelector('strong')?.textContent).toBe('bold');
    expect(container.querySelector('code')?.textContent).toBe('code');
    const lists = container.querySelectorAll('ol, ul');
    expect([...lists].map((l) => [l.tagName, l.children.length])).toEqual([
      ['OL', 2],
      ['UL', 1],
    ]);
    expect(container.querySelector('blockquote')?.textContent).toBe('note');
  });

  it('shows a streamed table as text until its second body row, then as a table', () => {
    const { container, rerender } = render(<RichAnswer content={TABLE_1} streaming />);
    expect(container.querySelector('table')).toBeNull();
    rerender(<RichAnswer content={`${TABLE_1}\n| 3 | 4 |`} streaming />);
    expect(container.querySelectorAll('tbody tr')).toHaveLength(2);
    rerender(<RichAnswer content={TABLE_1} streaming={false} />);
    expect(container.querySelectorAll('tbody tr')).toHaveLength(1);
  });

  it('drops bold markers in every cell but renders underscores only in body cells', () => {
    const { container } = render(
      <RichAnswer streaming={false} content={'| **H** | __u__ |\n|---|---|\n| **b** | __v__ |'} />,
    );
    const th = [...container.querySelectorAll('th')].map((c) => c.innerHTML);
    expect(th).toEqual(['H', '__u__']);
    const td = container.querySelectorAll('td');
    expect(td[0].innerHTML).toBe('b');
    expect(td[1].querySelector('strong')?.textContent).toBe('v');
  });

  it('renders a code block with its language and copies its text', () => {
    const copy = vi.fn();
    const { container } = render(
      <RichAnswer streaming content={'Run:\n```sh\necho <b>hi</b>\n'} onCopyCode={copy} />,
    );
    expect(screen.getByText('SH')).toBeTruthy();
    expect(container.querySelector('pre')?.textContent).toBe('echo <b>hi</b>');
    expect(container.querySelector('pre b')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(copy).toHaveBeenCalledWith('echo <b>hi</b>');
    expect(screen.getByTitle('Copy code')).toBeTruthy();
  });

  it('labels a code block without language "CODE"', () => {
    render(<RichAnswer streaming={false} content={'```\nx\n```'} />);
    expect(screen.getByText('CODE')).toBeTruthy();
  });

  it('typesets inline and display math', () => {
    const { container } = render(
      <RichAnswer streaming={false} content={'Area $\\pi r^2$ costs 5.\n$$x^2$$\nafter'} />,
    );
    const inline = container.querySelectorAll('.ans-math-inline');
    expect(inline).toHaveLength(1);
    expect(inline[0].querySelector('.katex')).not.toBeNull();
    expect(container.textContent).toContain('costs 5.');
    const display = container.querySelectorAll('.ans-math-display .katex-display');
    expect(display).toHaveLength(1);
    // The display formula splits the text block: text, math, text.
    const seg = container.querySelector('.ans-segments')!;
    expect([...seg.children].map((c) => c.className)).toEqual(['ans-lines', 'ans-math-display', 'ans-lines']);
  });

  it('shows model markup as text, never as HTML', () => {
    const { container } = render(
      <RichAnswer streaming={false} content={'<img src=x onerror="alert(1)"> <a href="javascript:x">l</a> **<i>b</i>**'} />,
    );
    expect(container.querySelector('img, a, i')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  it('re-renders a block that changed before the last one, and calls the latest copy handler', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { container, rerender } = render(
      <RichAnswer streaming content={'Intro\n```js\na\n```\nTail'} onCopyCode={first} />,
    );
    rerender(<RichAnswer streaming content={'Intro changed\n```js\nb\n```\nTail'} onCopyCode={second} />);
    expect(container.querySelector('p')?.textContent).toBe('Intro changed');
    expect(container.querySelector('pre')?.textContent).toBe('b');
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('b');
  });

  it('re-renders a table whose cell changed', () => {
    const table = (cell: string) => `|h|i|\n|---|---|\n|1|${cell}|\n|3|4|\n\nTail`;
    const { container, rerender } = render(<RichAnswer streaming={false} content={table('2')} />);
    rerender(<RichAnswer streaming={false} content={table('two')} />);
    expect(container.querySelectorAll('td')[1].textContent).toBe('two');
  });

  it('keeps runs of spaces in a paragraph', () => {
    const { container } = render(<RichAnswer streaming={false} content={'a   b'} />);
    expect(container.querySelector('p')?.textContent).toBe('a   b');
  });
});

describe('HistoryAnswer', () => {
  it('shows markers as typed and flows lines into paragraphs', () => {
    const { container } = render(
      <HistoryAnswer content={'<think>x</think># Title\n- item\nnext\n\n**bold** end'} />,
    );
    expect(container.querySelector('h1, ul, li')).toBeNull();
    expect(container.textContent).toBe('# Title - item next bold end');
    expect(container.querySelectorAll('.ans-break')).toHaveLength(1);
    expect(container.querySelector('strong')?.textContent).toBe('bold');
  });

  it('typesets display and inline math', () => {
    const { container } = render(<HistoryAnswer content={'Sum: $$\\sum_i i$$ and $y$'} />);
    expect(container.querySelectorAll('.ans-math-display')).toHaveLength(1);
    expect(container.querySelectorAll('.ans-math-inline')).toHaveLength(1);
  });

  it('shows nothing for an empty answer', () => {
    const { container } = render(<HistoryAnswer content={'<think>only</think>'} />);
    expect(container.innerHTML).toBe('');
  });
});
