// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../shared/testing/fakeHost';
import { FreeWindow, resizedSize, type Axis, type FrameClock } from './freeWindow';

let fake: FakeHost;
let frames: (() => void)[];
const clock: FrameClock = {
  request: (cb) => frames.push(cb),
  cancel: (id) => {
    frames[id - 1] = () => undefined;
  },
};
const runFrame = () => frames.splice(0).forEach((f) => f());

beforeEach(() => {
  fake = installFakeHost('overlay');
  frames = [];
  vi.useFakeTimers();
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
});

const pointer = (type: string, pointerId: number, screenX: number, screenY: number) =>
  Object.assign(new Event(type, { cancelable: true }), { pointerId, screenX, screenY, button: 0 });

async function freeWindow(inner = { width: 840, height: 1440 }, scale = 2) {
  fake.handlers.set('window_inner_size', () => inner);
  fake.handlers.set('window_scale_factor', () => scale);
  const w = new FreeWindow(clock);
  w.setFree(true);
  await vi.advanceTimersByTimeAsync(0);
  return w;
}

function resize(w: FreeWindow, axis: Axis, moves: [number, number][], id = 1) {
  const zone = document.createElement('div');
  w.beginResize(pointer('pointerdown', id, 100, 100) as unknown as PointerEvent, axis, zone);
  for (const [x, y] of moves) window.dispatchEvent(pointer('pointermove', id, 100 + x, 100 + y));
  return window;
}
const sizes = () => fake.callsOf('window_set_size').map((c) => [c.args.width, c.args.height]);

describe('resizing the free panel', () => {
  it.each([
    ['corner far right and down', 'both', [2000, 2000], [1200, 900]],
    ['corner far up and left', 'both', [-2000, -2000], [300, 260]],
    ['east edge: width only', 'horizontal', [200, 500], [520, 720]],
    ['south edge: height only', 'vertical', [500, -200], [420, 620]],
  ] as const)('%s', (_, axis, [dx, dy], expected) => {
    expect(resizedSize({ width: 420, height: 720 }, axis, dx / 2, dy / 2)).toEqual({
      width: expected[0],
      height: expected[1],
    });
  });

  it('reads the cached size in logical pixels, sets at most one size per frame and saves after the release', async () => {
    const w = await freeWindow();
    expect(w.cachedSize).toEqual({ width: 420, height: 720 });
    const page = resize(w, 'both', [
      [100, 100],
      [1000, 1000],
      [2000, 2000],
    ]);
    expect(sizes()).toEqual([]);
    runFrame();
    expect(sizes()).toEqual([[1200, 900]]);
    // Another pointer's moves and window reports during the gesture change nothing.
    page.dispatchEvent(pointer('pointermove', 7, 0, 0));
    fake.fire('window-resized', { width: 10, height: 10 });
    page.dispatchEvent(pointer('pointermove', 1, 100 - 1000, 100 - 1000));
    page.dispatchEvent(pointer('pointerup', 1, 0, 0));
    expect(sizes()).toEqual([
      [1200, 900],
      [300, 260],
    ]);
    expect(w.resizing).toBe(false);
    runFrame(); // the cancelled frame does nothing
    expect(sizes()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(149);
    expect(fake.callsOf('save_overlay_free_bounds')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('save_overlay_free_bounds')).toHaveLength(1);
    expect(w.cachedSize).toEqual({ width: 300, height: 260 });
    // The window system's late report of that size is no new resize; another size is.
    fake.fire('window-resized', { width: 600, height: 520 });
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('save_overlay_free_bounds')).toHaveLength(1);
    fake.fire('window-resized', { width: 700, height: 520 });
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('save_overlay_free_bounds')).toHaveLength(2);
  });

  it('a failed size read keeps the cache; a secondary button starts nothing', async () => {
    fake.failures.set('window_inner_size', 'gone');
    const w = new FreeWindow(clock);
    w.setFree(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(w.cachedSize).toEqual({ width: 420, height: 720 });
    const zone = document.createElement('div');
    const right = Object.assign(pointer('pointerdown', 1, 0, 0), { button: 2 });
    w.beginResize(right as unknown as PointerEvent, 'both', zone);
    expect(w.resizing).toBe(false);
  });
});
