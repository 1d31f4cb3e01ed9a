import { describe, expect, it } from 'vitest';
import { RowLayout } from './rowLayout';

/** A layout of `keys`, counting the key look-ups it makes. */
function laidOut(estimate: number, keys: string[], layout = new RowLayout(estimate)) {
  const asked: number[] = [];
  layout.setRows(keys.length, (i) => {
    asked.push(i);
    return keys[i];
  });
  return { layout, asked };
}

const keys = (n: number) => Array.from({ length: n }, (_, i) => `k${i}`);

describe('RowLayout', () => {
  it.each([
    ['the top', 0, 250, { start: 0, end: 3, top: 0, bottom: 700 }],
    ['a span inside one row', 120, 130, { start: 1, end: 2, top: 100, bottom: 800 }],
    ['spans ending on a row edge', 100, 300, { start: 1, end: 3, top: 100, bottom: 700 }],
    ['beyond the end', 2000, 3000, { start: 10, end: 10, top: 1000, bottom: 0 }],
    ['above the list', -500, -10, { start: 0, end: 0, top: 0, bottom: 1000 }],
  ])('with estimates only: %s', (_n, from, to, out) => {
    expect(laidOut(100, keys(10)).layout.window(from, to)).toEqual(out);
  });

  it('uses measured heights and keeps them for a key when the list is reordered', () => {
    const { layout } = laidOut(100, keys(4));
    expect(layout.measure(0, 'k0', 300)).toBe(true);
    expect(layout.measure(0, 'k0', 300)).toBe(false);
    expect(layout.measure(1, 'wrong key', 50)).toBe(false);
    expect(layout.measure(1, 'k1', 0)).toBe(false); // not laid out: keep the estimate
    expect(layout.measure(9, 'k9', 50)).toBe(false); // beyond the list
    expect(layout.window(250, 350)).toEqual({ start: 0, end: 2, top: 0, bottom: 200 });

    laidOut(100, ['k3', 'k0', 'k1'], layout);
    expect(layout.window(0, 1000)).toEqual({ start: 0, end: 3, top: 0, bottom: 0 });
    expect(layout.window(150, 160)).toEqual({ start: 1, end: 2, top: 100, bottom: 100 });
  });

  it('reads only the keys of rows measured or in a window, however long the list', () => {
    const { layout, asked } = laidOut(100, keys(1_000_000));
    expect(layout.window(50_000_000, 50_000_250)).toEqual({
      start: 500_000,
      end: 500_003,
      top: 50_000_000,
      bottom: 100_000_000 - 50_000_300,
    });
    expect(layout.measure(500_001, 'k500001', 150)).toBe(true);
    expect(layout.window(50_000_000, 50_000_250)).toEqual({
      start: 500_000,
      end: 500_002,
      top: 50_000_000,
      bottom: 100_000_000 - 50_000_250 + 50,
    });
    expect(new Set(asked)).toEqual(new Set([500_000, 500_001, 500_002]));
  });
});
