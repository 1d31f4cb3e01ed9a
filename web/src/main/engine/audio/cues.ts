// Short synthesised sound cues for hotkey sessions. One audio graph per page
// (compressor → low-pass → master gain → speakers), built at page start so the
// first cue is not delayed. Everything here is fire and forget: a cue never
// throws and never delays its caller (tones are scheduled on the audio clock).

interface CueGraph {
  ctx: AudioContext;
  input: AudioNode;
}

// undefined: not tried yet; null: the platform gave no audio context.
let graph: CueGraph | null | undefined;

function createGraph(): CueGraph | null {
  try {
    const Ctor =
      globalThis.AudioContext ??
      (globalThis as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) return null;
    const ctx = new Ctor();
    const compressor = ctx.createDynamicsCompressor();
    compressor.threshold.value = -10;
    compressor.knee.value = 4;
    compressor.ratio.value = 10;
    compressor.attack.value = 0.002;
    compressor.release.value = 0.04;
    const lowpass = ctx.createBiquadFilter();
    lowpass.type = 'lowpass';
    lowpass.frequency.value = 3400;
    lowpass.Q.value = 0.7;
    const master = ctx.createGain();
    master.gain.value = 0.9;
    compressor.connect(lowpass);
    lowpass.connect(master);
    master.connect(ctx.destination);
    return { ctx, input: compressor };
  } catch {
    return null;
  }
}

// Builds the graph on first use and wakes a suspended context on every use.
function cueGraph(): CueGraph | null {
  if (graph === undefined) graph = createGraph();
  if (graph && graph.ctx.state === 'suspended') {
    try {
      graph.ctx.resume().catch(() => undefined);
    } catch {
      // A refused resume leaves the cue silent.
    }
  }
  return graph;
}

// An open audio context plays silence all the time (a few percent of a core
// in the audio service); it is suspended once the cues have been quiet for a
// while, and the next cue wakes it (see cueGraph).
const IDLE_SUSPEND_MS = 2000;
let idleTimer: ReturnType<typeof setTimeout> | undefined;

function suspendWhenQuiet(g: CueGraph, quietFrom: number): void {
  if (typeof g.ctx.suspend !== 'function') return;
  if (idleTimer !== undefined) clearTimeout(idleTimer);
  const wait = Math.max(0, (quietFrom - g.ctx.currentTime) * 1000) + IDLE_SUSPEND_MS;
  idleTimer = setTimeout(() => {
    idleTimer = undefined;
    if (g.ctx.state === 'running') g.ctx.suspend().catch(() => undefined);
  }, wait);
}

// Called once by the main page's start-up.
export function initCueGraph(): void {
  const g = cueGraph();
  if (g) suspendWhenQuiet(g, g.ctx.currentTime);
}

// Schedules one sine tone: `start` in audio-clock seconds (a past time means
// now), glide from f0 to f1 over 85 % of the tone, click-free envelope.
export function playTone(
  start: number,
  f0: number,
  f1: number,
  durationMs: number,
  peak: number,
): void {
  const g = cueGraph();
  if (!g) return;
  schedule(g, start, f0, f1, durationMs, peak);
  suspendWhenQuiet(g, Math.max(g.ctx.currentTime, start) + durationMs / 1000 + 0.02);
}

function schedule(
  g: CueGraph,
  start: number,
  f0: number,
  f1: number,
  durationMs: number,
  peak: number,
): void {
  try {
    const { ctx } = g;
    const t = Math.max(ctx.currentTime, start);
    const d = durationMs / 1000;
    const osc = ctx.createOscillator();
    osc.type = 'sine';
    const gain = ctx.createGain();
    osc.frequency.setValueAtTime(f0, t);
    if (Math.abs(f1 - f0) > 1) {
      osc.frequency.exponentialRampToValueAtTime(Math.max(20, f1), t + 0.85 * d);
    }
    gain.gain.setValueAtTime(0, t);
    gain.gain.linearRampToValueAtTime(peak, t + 0.006);
    gain.gain.exponentialRampToValueAtTime(0.0004, t + d);
    gain.gain.linearRampToValueAtTime(0, t + d + 0.006);
    osc.connect(gain);
    gain.connect(g.input);
    // Disconnect once ended so repeated cues do not pile up nodes.
    osc.onended = () => {
      try {
        osc.disconnect();
      } catch {
        /* already disconnected */
      }
      try {
        gain.disconnect();
      } catch {
        /* already disconnected */
      }
    };
    osc.start(t);
    osc.stop(t + d + 0.01);
  } catch {
    // Cue failures are never reported.
  }
}

type Tone = readonly [offset: number, f0: number, f1: number, durationMs: number, peak: number];

const START: readonly Tone[] = [
  [0, 587.33, 880, 115, 0.065],
  [0.024, 880, 1174.66, 95, 0.026],
];
const STOP: readonly Tone[] = [
  [0, 783.99, 1046.5, 75, 0.042],
  [0.016, 1046.5, 1318.51, 65, 0.02],
];
const CANCEL: readonly Tone[] = [
  [0, 392, 329.63, 85, 0.04],
  [0.025, 293.66, 246.94, 90, 0.025],
];
const CONFIRM: readonly Tone[] = [
  [0, 659.25, 659.25, 80, 0.055],
  [0.038, 987.77, 987.77, 110, 0.065],
  [0.042, 1318.5, 1318.5, 80, 0.018],
];

function playCue(tones: readonly Tone[]): void {
  const g = cueGraph();
  if (!g) return;
  try {
    const s = g.ctx.currentTime + 0.005;
    let end = s;
    for (const [offset, f0, f1, ms, peak] of tones) {
      schedule(g, s + offset, f0, f1, ms, peak);
      end = Math.max(end, s + offset + ms / 1000 + 0.02);
    }
    suspendWhenQuiet(g, end);
  } catch {
    // Cue failures are never reported.
  }
}

export const playStartCue = (): void => playCue(START);
export const playStopCue = (): void => playCue(STOP);
export const playCancelCue = (): void => playCue(CANCEL);
export const playConfirmCue = (): void => playCue(CONFIRM);
