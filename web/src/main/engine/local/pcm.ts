// The samples the offline engine takes: 16 kHz mono 16-bit, converted in the
// page from the microphone's own rate (48 kHz or 44.1 kHz, say) as the audio
// arrives, so a recording never holds more than its 16 kHz copy. Pure apart
// from decodeClipToPcm, which needs the web view's audio decoder.

export const SPEECH_SAMPLE_RATE = 16000;
/** The longest recording the offline engine takes. */
export const MAX_SPEECH_SECONDS = 600;
export const TOO_LONG_FOR_OFFLINE =
  'The recording is too long to transcribe on this computer (at most 10 minutes)';

// Filter half-width in output samples, and the pass band's share of the
// output's Nyquist frequency: 8 taps a side keeps a 1 kHz tone within 1 %
// and puts what lies above 8 kHz at least 30 dB down.
const HALF_WIDTH_OUT = 8;
const PASS_SHARE = 0.9;
// The filter is read from a table at this many points per input sample
// (linear between them): the microphone's audio is converted as it comes,
// so each output sample must cost a few dozen multiplications, not trig calls.
const TABLE_STEPS = 256;

function sinc(x: number): number {
  return x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
}

function blackman(x: number): number {
  // x in [-1, 1]
  const t = (x + 1) / 2;
  return 0.42 - 0.5 * Math.cos(2 * Math.PI * t) + 0.08 * Math.cos(4 * Math.PI * t);
}

function toInt16(v: number): number {
  const clamped = v > 1 ? 1 : v < -1 ? -1 : v;
  return Math.round(clamped * 32767);
}

/**
 * Converts a stream of float samples at `inputRate` to 16 kHz 16-bit with a
 * windowed-sinc low-pass, so nothing above 8 kHz folds back into speech.
 * push() may be called with pieces of any size; flush() gives the tail.
 */
export class Downsampler {
  private readonly ratio: number;
  private readonly half: number;
  private readonly table: Float32Array;
  private pending: Float32Array = new Float32Array(0);
  // Absolute input index of pending[0], and the outputs given so far (the
  // next one sits at produced × ratio input samples).
  private offset = 0;
  private produced = 0;

  constructor(readonly inputRate: number) {
    if (!(inputRate > 0)) throw new Error(`Unusable input sample rate: ${inputRate}`);
    this.ratio = inputRate / SPEECH_SAMPLE_RATE;
    this.half = Math.ceil(HALF_WIDTH_OUT * Math.max(1, this.ratio));
    // Cycles per input sample.
    const cutoff = (0.5 * PASS_SHARE) / Math.max(1, this.ratio);
    // table[j] is the filter at distance j / TABLE_STEPS (it is symmetric).
    this.table = new Float32Array(this.half * TABLE_STEPS + 2);
    for (let j = 0; j < this.table.length; j++) {
      const d = Math.min(j / TABLE_STEPS, this.half);
      this.table[j] = 2 * cutoff * sinc(2 * cutoff * d) * blackman(d / this.half);
    }
  }

  private weight(distance: number): number {
    const x = Math.abs(distance) * TABLE_STEPS;
    const j = Math.floor(x);
    const f = x - j;
    return this.table[j] + f * (this.table[j + 1] - this.table[j]);
  }

  push(input: Float32Array): Int16Array {
    const joined = new Float32Array(this.pending.length + input.length);
    joined.set(this.pending);
    joined.set(input, this.pending.length);
    this.pending = joined;
    return this.produce(false);
  }

  flush(): Int16Array {
    return this.produce(true);
  }

  private produce(final: boolean): Int16Array {
    const end = this.offset + this.pending.length; // one past the last input
    const out: number[] = [];
    for (;;) {
      const centre = this.produced * this.ratio;
      if (final ? centre >= end : centre + this.half >= end) break;
      out.push(toInt16(this.sampleAt(centre)));
      this.produced++;
    }
    // Keep only what the next outputs still reach.
    const keepFrom = Math.max(this.offset, Math.floor(this.produced * this.ratio) - this.half);
    if (keepFrom > this.offset) {
      this.pending = this.pending.slice(keepFrom - this.offset);
      this.offset = keepFrom;
    }
    return Int16Array.from(out);
  }

  // The filtered value at fractional input position `t` (absolute).
  private sampleAt(t: number): number {
    if (this.ratio === 1) return this.pending[t - this.offset] ?? 0;
    const first = Math.ceil(t - this.half);
    const last = Math.floor(t + this.half);
    let sum = 0;
    let weights = 0;
    for (let k = first; k <= last; k++) {
      const w = this.weight(t - k);
      weights += w;
      const i = k - this.offset;
      if (i >= 0 && i < this.pending.length) sum += w * this.pending[i];
    }
    return weights === 0 ? 0 : sum / weights;
  }
}

/** Joins the pieces a recording collected into one array. */
export function joinPcm(pieces: readonly Int16Array[]): Int16Array {
  const total = pieces.reduce((n, p) => n + p.length, 0);
  const out = new Int16Array(total);
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The samples as the host takes them: little-endian bytes in Base64. */
export function pcmToBase64(samples: Int16Array): string {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, samples[i], true);
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

/**
 * A kept WebM/Opus clip back to 16 kHz samples (a retry of a failed
 * dictation when the voice route is now this computer). The web view's
 * decoder resamples to the context's rate.
 */
export async function decodeClipToPcm(clip: Blob): Promise<Int16Array> {
  const ctx = new OfflineAudioContext(1, 1, SPEECH_SAMPLE_RATE);
  const decoded = await ctx.decodeAudioData(await clip.arrayBuffer());
  const channel = decoded.getChannelData(0);
  const out = new Int16Array(channel.length);
  for (let i = 0; i < channel.length; i++) out[i] = toInt16(channel[i]);
  return out;
}
