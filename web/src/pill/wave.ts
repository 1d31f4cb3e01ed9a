// The recording wave: ten decorative bars moved by a fixed sum of sines (they
// do not follow the microphone). Runs once per display frame on the pill
// page's event loop and allocates nothing per frame.

export const WAVE_WIDTH = 46;
export const WAVE_HEIGHT = 16;
const BARS = 10;
const BAR_WIDTH = 2;
const BAR_GAP = 26 / 9; // ten 2 px bars span the 46 px exactly
const MIN_H = 2.5;
const MAX_H = 15;
const SMOOTHING_MS = 45;

// Per bar: weight, angular frequency (rad/s), phase (rad).
const WEIGHT = [0.3, 0.46, 0.64, 0.82, 1, 1, 0.82, 0.64, 0.46, 0.3];
const FREQ = [2.8, 3.7, 4.9, 3.4, 5.5, 5.2, 3.9, 4.6, 3.3, 2.6];
const PHASE = [0, 1.9, 0.7, 2.8, 1.3, 3.6, 0.4, 2.1, 3.1, 1.1];

export interface WaveState {
  heights: Float64Array;
  lastFrame: number | null;
}

export function createWave(): WaveState {
  return { heights: new Float64Array(BARS).fill(MIN_H), lastFrame: null };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// Device pixels per CSS pixel for the backing store: 1 when unknown, at most 2.
export function surfaceRatio(devicePixelRatio: number | undefined): number {
  const r = devicePixelRatio && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(r, 2);
}

// Moves the bar heights towards this frame's targets. Smoothing is frame-rate
// independent (45 ms time constant, step capped at 50 ms).
export function stepBars(heights: Float64Array, frameMs: number, dtMs: number): void {
  const t = frameMs / 1000;
  const a = 1 - Math.exp(-dtMs / SMOOTHING_MS);
  const k = clamp(0.5 + 0.28 * Math.sin(1.7 * t) + 0.22 * Math.sin(2.9 * t + 1.1), 0.15, 1);
  for (let i = 0; i < BARS; i++) {
    const v = 0.5 + 0.5 * Math.sin(t * FREQ[i] + PHASE[i]);
    const target = MIN_H + (MAX_H - MIN_H) * WEIGHT[i] * k * v;
    heights[i] += (target - heights[i]) * a;
  }
}

function drawFrame(
  wave: WaveState,
  canvas: HTMLCanvasElement,
  frameMs: number,
  devicePixelRatio: number | undefined,
  stepMs?: number,
): void {
  const r = surfaceRatio(devicePixelRatio);
  const w = Math.max(1, Math.round(WAVE_WIDTH * r));
  const h = Math.max(1, Math.round(WAVE_HEIGHT * r));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(r, 0, 0, r, 0, 0);
  ctx.clearRect(0, 0, WAVE_WIDTH, WAVE_HEIGHT);

  const dt = stepMs ?? (wave.lastFrame === null ? 16 : clamp(frameMs - wave.lastFrame, 1, 50));
  stepBars(wave.heights, frameMs, dt);

  ctx.fillStyle = '#ffffff';
  ctx.beginPath();
  for (let i = 0; i < BARS; i++) {
    const bh = clamp(wave.heights[i], MIN_H, MAX_H);
    const x = i * (BAR_WIDTH + BAR_GAP);
    const y = WAVE_HEIGHT / 2 - bh / 2;
    if (typeof ctx.roundRect === 'function') ctx.roundRect(x, y, BAR_WIDTH, bh, 1);
    else ctx.rect(x, y, BAR_WIDTH, bh);
  }
  ctx.fill();
}

// One display frame. Draws only while the wave is on show, but always
// remembers the frame time, so after a pause the bars go on from where they
// stopped with an ordinary frame step.
export function waveFrame(
  wave: WaveState,
  frameMs: number,
  canvas: HTMLCanvasElement | null,
  showing: boolean,
  devicePixelRatio: number | undefined,
): void {
  if (showing && canvas) drawFrame(wave, canvas, frameMs, devicePixelRatio);
  wave.lastFrame = frameMs;
}

// The moment whose bar shape stands still when the desktop asks for reduced motion.
const STILL_FRAME_MS = 400;

// Draws the bars at rest, at one fixed moment's heights (a step so long that
// the smoothing reaches its targets at once), for the reduced-motion setting.
export function stillWave(
  wave: WaveState,
  canvas: HTMLCanvasElement | null,
  devicePixelRatio: number | undefined,
): void {
  if (canvas) drawFrame(wave, canvas, STILL_FRAME_MS, devicePixelRatio, 10 * 60_000);
}
