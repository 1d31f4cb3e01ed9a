// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { WindowedList } from './WindowedList';

afterEach(cleanup);

const items = Array.from({ length: 50_000 }, (_, i) => ({ id: `r${i}`, text: `row ${i}` }));

function renderList(scrollerHeight: number) {
  const view = render(
    <div data-testid="scroller" style={{ overflowY: 'auto' }}>
      <WindowedList
        items={items}
        keyOf={(r) => r.id}
        estimate={40}
        gap={10}
        renderItem={(r) => <span>{r.text}</span>}
      />
    </div>,
  );
  const scroller = screen.getByTestId('scroller');
  Object.defineProperty(scroller, 'clientHeight', { value: scrollerHeight, configurable: true });
  return { ...view, scroller };
}

const shown = () => screen.getAllByRole('listitem').map((r) => r.textContent);

describe('WindowedList', () => {
  it('renders the rows near the visible part and stands in for the rest with padding', () => {
    const { scroller } = renderList(500);
    const list = screen.getByRole('list');
    act(() => {
      scroller.dispatchEvent(new Event('scroll'));
    });
    // 500 px visible and 800 px of overscan below, 50 px per row.
    expect(shown()).toHaveLength(26);
    expect(list.style.paddingBottom).toBe(`${(50_000 - 26) * 50}px`);

    // Scrolled 10,000 px down: the list's top is 10,000 px above the viewport.
    list.getBoundingClientRect = () => ({ top: -10_000 }) as DOMRect;
    act(() => {
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(shown()[0]).toBe(`row ${(10_000 - 800) / 50}`);
    expect(shown().at(-1)).toBe(`row ${(10_000 + 500 + 800) / 50 - 1}`);
    expect(list.style.paddingTop).toBe(`${10_000 - 800}px`);
  });
});

describe('WindowedList with a new list', () => {
  it('reads only the rows it shows, renders those in view first and the rest after the frame', async () => {
    const read = new Set<number>();
    const matches = (n: number) => ({
      length: n,
      at: (i: number) => {
        read.add(i);
        return items[n - 1 - i];
      },
    });
    const list = (rows: {
      length: number;
      at: (i: number) => (typeof items)[number] | undefined;
    }) => (
      <div data-testid="scroller" style={{ overflowY: 'auto' }}>
        <WindowedList
          items={rows}
          keyOf={(r) => r.id}
          estimate={40}
          gap={10}
          renderItem={(r) => <span>{r.text}</span>}
        />
      </div>
    );
    const view = render(list(items));
    const scroller = screen.getByTestId('scroller');
    Object.defineProperty(scroller, 'clientHeight', { value: 500, configurable: true });
    act(() => {
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(shown()).toHaveLength(26);

    view.rerender(list(matches(40_000)));
    // 500 px in view at 50 px a row; the list's own padding stands for the rest.
    expect(shown()).toEqual(Array.from({ length: 10 }, (_, i) => `row ${40_000 - 1 - i}`));
    expect(screen.getByRole('list').style.paddingBottom).toBe(`${(40_000 - 10) * 50}px`);
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(shown()).toHaveLength(26);
    expect(Math.max(...read)).toBeLessThan(26);
  });
});

describe('WindowedList keyboard', () => {
  it('the arrow keys move to the same control of the next or previous row', () => {
    render(
      <WindowedList
        items={items.slice(0, 3)}
        keyOf={(r) => r.id}
        estimate={40}
        gap={10}
        renderItem={(r) => (
          <div>
            {r.id !== 'r1' && <button className="more">more {r.id}</button>}
            <button className="copy">copy {r.id}</button>
          </div>
        )}
      />,
    );
    const copy = (id: string) => screen.getByRole('button', { name: `copy ${id}` });
    copy('r0').focus();
    fireEvent.keyDown(copy('r0'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(copy('r1'));
    fireEvent.keyDown(copy('r1'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(copy('r2'));
    // The last row keeps the focus; up goes back.
    fireEvent.keyDown(copy('r2'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(copy('r2'));
    fireEvent.keyDown(copy('r2'), { key: 'ArrowUp' });
    expect(document.activeElement).toBe(copy('r1'));
  });
});
