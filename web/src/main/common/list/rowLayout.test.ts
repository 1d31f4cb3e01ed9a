import { describe, expect, it } from 'vitest';
import { RowLayout } from './rowLayout';

const keys = (n: number) => Array.from({ length: n }, (_, i) => `k${i}`);

describe('RowLayout', () => {
  it.each([
    ['the top', 0, 250, { start: 0, end: 3, top: 0, bottom: 700 }],
    ['a span inside one row', 120, 130, { start: 1, end: 2, top: 100, bottom: 800 }],
    ['spans ending on a row edge', 100, 300, { start: 1, end: 3, top: 100, bottom: 700 }],
    ['beyond the end', 2000, 3000, { start: 10, end: 10, top: 1000, bottom: 0 }],
    ['above the list', -500, -10, { start: 0, end: 0, top: 0, bottom: 1000 }],
  ])('with estimates only: %s', (_n, from, to, out) => {
    const layout = new RowLayout(100);
    layout.setKeys(keys(10));
    expect(layout.window(from, to)).toEqual(out);
  });

  it('uses measured heights and keeps them for a key when the list is reordered', () => {
    const layout = new RowLayout(100);
    layout.setKeys(keys(4));
    expect(layout.measure(0, 'k0', 300)).toBe(true);
    expect(layout.measure(0, 'k0', 300)).toBe(false);
    expect(layout.measure(1, 'wrong key', 50)).toBe(false);
    expect(layout.measure(1, 'k1', 0)).toBe(false); // not laid out: keep the estimate
    expect(layout.window(250, 350)).toEqual({ start: 0, end: 2, top: 0, bottom: 200 });

    layout.setKeys(['k3', 'k0', 'k1']);
    expect(layout.window(0, 1000)).toEqual({ start: 0, end: 3, top: 0, bottom: 0 });
    expect(layout.window(150, 160)).toEqual({ start: 1, end: 2, top: 100, bottom: 100 });
  });
});
