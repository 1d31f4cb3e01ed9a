import { describe, expect, it } from 'vitest';
import { createWave, waveFrame } from './wave';

function fakeCanvas() {
  const bars: number[][] = [];
  const ctx = {
    fillStyle: '',
    setTransform: () => undefined,
    clearRect: () => bars.splice(0),
    beginPath: () => undefined,
    roundRect: (x: number, y: number, w: number, h: number) => bars.push([x, y, w, h]),
    fill: () => undefined,
  };
  const canvas = { width: 46, height: 16, getContext: () => ctx };
  return { canvas: canvas as unknown as HTMLCanvasElement, bars };
}

describe('wave', () => {
  it.each([
    [3, 92, 32],
    [1.5, 69, 24],
    [undefined, 46, 16],
  ])('at pixel ratio %s the surface is %i × %i device pixels', (ratio, w, h) => {
    const { canvas } = fakeCanvas();
    waveFrame(createWave(), 1000, canvas, true, ratio);
    expect([canvas.width, canvas.height]).toEqual([w, h]);
  });

  it('draws ten 2 px bars across the 46 px, centred and within 2.5 … 15 px', () => {
    const { canvas, bars } = fakeCanvas();
    const wave = createWave();
    for (let T = 0; T <= 5000; T += 16) waveFrame(wave, T, canvas, true, 1);
    expect(bars).toHaveLength(10);
    expect(bars[9][0] + bars[9][2]).toBeCloseTo(46, 9);
    for (const [, y, w, h] of bars) {
      expect(w).toBe(2);
      expect(h).toBeGreaterThanOrEqual(2.5);
      expect(h).toBeLessThanOrEqual(15);
      expect(y + h / 2).toBeCloseTo(8, 9);
    }
  });

  it('pauses outside recording and resumes with an ordinary frame step', () => {
    const { canvas, bars } = fakeCanvas();
    const paused = createWave();
    for (let T = 0; T < 3000; T += 16) waveFrame(paused, T, canvas, false, 1);
    expect(bars).toHaveLength(0);
    expect(Array.from(paused.heights)).toEqual(new Array(10).fill(2.5));

    // Resuming at T moves the bars exactly as a first frame (16 ms step) would.
    const fresh = createWave();
    waveFrame(paused, 3008, canvas, true, 1);
    waveFrame(fresh, 3008, canvas, true, 1);
    expect(Array.from(paused.heights)).toEqual(Array.from(fresh.heights));
  });

  it('looks the same at 60 Hz and 144 Hz', () => {
    const { canvas } = fakeCanvas();
    const slow = createWave();
    const fast = createWave();
    for (let T = 0; T <= 2000; T += 1000 / 60) waveFrame(slow, T, canvas, true, 1);
    for (let T = 0; T <= 2000; T += 1000 / 144) waveFrame(fast, T, canvas, true, 1);
    slow.heights.forEach((h, i) => expect(Math.abs(h - fast.heights[i])).toBeLessThan(0.6));
  });
});
