import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Call = [string, ...number[]];

class FakeParam {
  value = 0;
  calls: Call[] = [];
  setValueAtTime(v: number, t: number) {
    this.calls.push(['set', v, t]);
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.calls.push(['lin', v, t]);
  }
  exponentialRampToValueAtTime(v: number, t: number) {
    this.calls.push(['exp', v, t]);
  }
}

class FakeNode {
  connectedTo: FakeNode[] = [];
  disconnected = 0;
  connect(n: FakeNode) {
    this.connectedTo.push(n);
  }
  disconnect() {
    this.disconnected++;
  }
}

class FakeOscillator extends FakeNode {
  type = '';
  frequency = new FakeParam();
  started?: number;
  stopped?: number;
  onended: (() => void) | null = null;
  start(t: number) {
    this.started = t;
  }
  stop(t: number) {
    this.stopped = t;
  }
}

class FakeGain extends FakeNode {
  gain = new FakeParam();
}

class FakeContext {
  static made: FakeContext[] = [];
  currentTime = 10;
  state = 'running';
  resumes = 0;
  destination = new FakeNode();
  oscillators: FakeOscillator[] = [];
  gains: FakeGain[] = [];
  compressor = Object.assign(new FakeNode(), {
    threshold: new FakeParam(),
    knee: new FakeParam(),
    ratio: new FakeParam(),
    attack: new FakeParam(),
    release: new FakeParam(),
  });
  filter = Object.assign(new FakeNode(), {
    type: '',
    frequency: new FakeParam(),
    Q: new FakeParam(),
  });
  constructor() {
    FakeContext.made.push(this);
  }
  createDynamicsCompressor() {
    return this.compressor;
  }
  createBiquadFilter() {
    return this.filter;
  }
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createOscillator() {
    const o = new FakeOscillator();
    this.oscillators.push(o);
    return o;
  }
  suspends = 0;
  resume() {
    this.resumes++;
    return Promise.reject(new Error('not allowed'));
  }
  suspend() {
    this.suspends++;
    this.state = 'suspended';
    return Promise.resolve();
  }
}

async function loadCues() {
  vi.resetModules();
  return import('./cues');
}

beforeEach(() => {
  FakeContext.made = [];
  vi.stubGlobal('AudioContext', FakeContext);
});
afterEach(() => vi.unstubAllGlobals());

describe('cue graph', () => {
  it('is built once: compressor → low-pass → master gain → speakers', async () => {
    const cues = await loadCues();
    cues.initCueGraph();
    cues.playStopCue();
    expect(FakeContext.made).toHaveLength(1);
    const ctx = FakeContext.made[0];
    const c = ctx.compressor;
    expect([c.threshold, c.knee, c.ratio, c.attack, c.release].map((p) => p.value)).toEqual([
      -10, 4, 10, 0.002, 0.04,
    ]);
    expect([ctx.filter.type, ctx.filter.frequency.value, ctx.filter.Q.value]).toEqual([
      'lowpass',
      3400,
      0.7,
    ]);
    const master = ctx.gains[0];
    expect(master.gain.value).toBe(0.9);
    expect(c.connectedTo).toEqual([ctx.filter]);
    expect(ctx.filter.connectedTo).toEqual([master]);
    expect(master.connectedTo).toEqual([ctx.destination]);
    // Every tone feeds the shared compressor through its own gain.
    expect(ctx.gains.slice(1).every((g) => g.connectedTo[0] === c)).toBe(true);
  });

  it('asks a suspended context to resume and ignores the refusal', async () => {
    const cues = await loadCues();
    cues.initCueGraph();
    const ctx = FakeContext.made[0];
    ctx.state = 'suspended';
    expect(() => cues.playStartCue()).not.toThrow();
    expect(ctx.resumes).toBe(1);
    expect(ctx.oscillators).toHaveLength(2);
  });

  it('suspends the context once the cues have been quiet for 2 s after the last tone', async () => {
    vi.useFakeTimers();
    try {
      const cues = await loadCues();
      cues.initCueGraph();
      const ctx = FakeContext.made[0];
      cues.playStartCue(); // last tone ends 0.005 + 0.024 + 0.095 s after now
      await vi.advanceTimersByTimeAsync(2100);
      expect(ctx.suspends).toBe(0);
      await vi.advanceTimersByTimeAsync(100);
      expect(ctx.suspends).toBe(1);
      cues.playStopCue();
      expect(ctx.resumes).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['no audio context', undefined],
    [
      'a context that cannot be created',
      class {
        constructor() {
          throw new Error('no device');
        }
      },
    ],
  ])('skips every cue silently with %s', async (_, ctor) => {
    vi.stubGlobal('AudioContext', ctor);
    const cues = await loadCues();
    expect(() => {
      cues.initCueGraph();
      cues.playStartCue();
      cues.playConfirmCue();
      cues.playTone(0, 440, 880, 100, 0.1);
    }).not.toThrow();
  });
});

describe('tones', () => {
  it('schedules the glide, envelope and stop of the start cue', async () => {
    const cues = await loadCues();
    cues.playStartCue();
    const [a, b] = FakeContext.made[0].oscillators;
    const s = 10.005;
    const near = (calls: Call[]) => calls.map(([k, ...n]) => [k, ...n.map((x) => +x.toFixed(6))]);

    expect(a.type).toBe('sine');
    expect(near(a.frequency.calls)).toEqual(
      near([
        ['set', 587.33, s],
        ['exp', 880, s + 0.85 * 0.115],
      ]),
    );
    const gainA = a.connectedTo[0] as FakeGain;
    expect(near(gainA.gain.calls)).toEqual(
      near([
        ['set', 0, s],
        ['lin', 0.065, s + 0.006],
        ['exp', 0.0004, s + 0.115],
        ['lin', 0, s + 0.115 + 0.006],
      ]),
    );
    expect(a.started).toBe(s);
    expect(a.stopped).toBeCloseTo(s + 0.115 + 0.01, 9);

    expect(b.started).toBeCloseTo(s + 0.024, 9);
    expect(b.frequency.calls[1][1]).toBe(1174.66);

    a.onended!();
    expect([a.disconnected, gainA.disconnected]).toEqual([1, 1]);
  });

  it.each([
    ['stop', 'playStopCue', [783.99, 1046.5], [0, 0.016]],
    ['cancel', 'playCancelCue', [392, 293.66], [0, 0.025]],
    ['confirm', 'playConfirmCue', [659.25, 987.77, 1318.5], [0, 0.038, 0.042]],
  ] as const)('%s cue starts its tones at s + offset', async (_, fn, freqs, offsets) => {
    const cues = await loadCues();
    cues[fn]();
    const oscs = FakeContext.made[0].oscillators;
    expect(oscs.map((o) => o.frequency.calls[0][1])).toEqual(freqs);
    oscs.forEach((o, i) => expect(o.started).toBeCloseTo(10.005 + offsets[i], 9));
    // The confirm cue's notes are steady: no glide at all.
    if (fn === 'playConfirmCue')
      expect(oscs.every((o) => o.frequency.calls.length === 1)).toBe(true);
  });

  it('starts a tone whose start lies in the past at once, glides no lower than 20 Hz', async () => {
    const cues = await loadCues();
    cues.playTone(3, 100, 5, 200, 0.1);
    const [o] = FakeContext.made[0].oscillators;
    expect(o.started).toBe(10);
    expect(o.frequency.calls[1]).toEqual(['exp', 20, 10 + 0.85 * 0.2]);
  });

  it('does not glide when the frequencies differ by 1 Hz or less', async () => {
    const cues = await loadCues();
    cues.playTone(12, 440, 441, 100, 0.1);
    const [o] = FakeContext.made[0].oscillators;
    expect(o.started).toBe(12);
    expect(o.frequency.calls).toEqual([['set', 440, 12]]);
  });
});
