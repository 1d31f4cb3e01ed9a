import { describe, expect, it } from 'vitest';
import { Downsampler, joinPcm, pcmToBase64, SPEECH_SAMPLE_RATE } from './pcm';

// A tone as the microphone delivers it: float samples in 2048-frame pieces.
function tone(rate: number, hz: number, seconds: number, amplitude = 0.5): Float32Array[] {
  const all = new Float32Array(Math.round(rate * seconds));
  for (let i = 0; i < all.length; i++) all[i] = amplitude * Math.sin((2 * Math.PI * hz * i) / rate);
  const pieces: Float32Array[] = [];
  for (let i = 0; i < all.length; i += 2048) pieces.push(all.subarray(i, i + 2048));
  return pieces;
}

function convert(rate: number, pieces: Float32Array[]): Int16Array {
  const d = new Downsampler(rate);
  return joinPcm([...pieces.map((p) => d.push(p)), d.flush()]);
}

// Peak amplitude and frequency (from upward zero crossings) away from the edges.
function measure(samples: Int16Array): { peak: number; hz: number } {
  const middle = samples.subarray(800, samples.length - 800);
  let peak = 0;
  let crossings = 0;
  for (let i = 1; i < middle.length; i++) {
    peak = Math.max(peak, Math.abs(middle[i]));
    if (middle[i - 1] < 0 && middle[i] >= 0) crossings++;
  }
  return { peak: peak / 32767, hz: (crossings * SPEECH_SAMPLE_RATE) / middle.length };
}

describe('PCM for the offline engine', () => {
  it.each([48000, 44100, 16000])(
    'turns a 1 kHz tone at %i Hz into the same tone at 16 kHz',
    (rate) => {
      const out = convert(rate, tone(rate, 1000, 1));
      expect(Math.abs(out.length - SPEECH_SAMPLE_RATE)).toBeLessThanOrEqual(1);
      const { peak, hz } = measure(out);
      expect(peak).toBeGreaterThan(0.49);
      expect(peak).toBeLessThan(0.51);
      expect(hz).toBeGreaterThan(990);
      expect(hz).toBeLessThan(1010);
    },
  );

  it('keeps what lies above 8 kHz from folding back into speech', () => {
    // 12 kHz would alias to 4 kHz without the low-pass.
    const { peak } = measure(convert(48000, tone(48000, 12000, 1)));
    expect(peak).toBeLessThan(0.5 * 0.03);
  });

  it('clips full-scale input instead of wrapping', () => {
    const out = convert(16000, [Float32Array.from([1.5, -1.5, 1, -1])]);
    expect([...out]).toEqual([32767, -32767, 32767, -32767]);
  });

  it('sends little-endian bytes in Base64', () => {
    expect(pcmToBase64(Int16Array.from([1, 32767, -1, -32768]))).toBe('AQD/f///AIA=');
  });
});
