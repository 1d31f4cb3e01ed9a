import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { judgeSilence } from './recorder';

class FakeTrack {
  readyState = 'live';
  stop() {
    this.readyState = 'ended';
  }
}

class FakeStream {
  tracks = [new FakeTrack(), new FakeTrack()];
  getTracks() {
    return this.tracks;
  }
}

class FakeRecorder extends EventTarget {
  static made: FakeRecorder[] = [];
  static failCreate = false;
  static deliveries: Blob[] = [];
  state = 'inactive';
  startArgs: unknown[] | null = null;
  constructor(
    public stream: FakeStream,
    public options: { mimeType?: string },
  ) {
    super();
    if (FakeRecorder.failCreate) throw new Error('NotSupportedError');
    FakeRecorder.made.push(this);
  }
  start(...args: unknown[]) {
    this.startArgs = args;
    this.state = 'recording';
  }
  // Like the platform: data deliveries first, then the stop notification.
  stop() {
    this.state = 'inactive';
    setTimeout(() => {
      for (const data of FakeRecorder.deliveries) {
        this.dispatchEvent(Object.assign(new Event('dataavailable'), { data }));
      }
      this.dispatchEvent(new Event('stop'));
    }, 0);
  }
}

// Every recording opens the microphone without the engine's voice processing.
const PLAIN = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };

let streams: FakeStream[];
let getUserMedia: ReturnType<typeof vi.fn>;

async function loadRecorder() {
  vi.resetModules();
  return import('./recorder');
}

beforeEach(() => {
  streams = [];
  FakeRecorder.made = [];
  FakeRecorder.failCreate = false;
  FakeRecorder.deliveries = [];
  getUserMedia = vi.fn(async () => {
    const s = new FakeStream();
    streams.push(s);
    return s;
  });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('navigator', { mediaDevices: { getUserMedia } });
});
afterEach(() => vi.unstubAllGlobals());

const live = (s: FakeStream) => s.tracks.filter((t) => t.readyState === 'live').length;

describe('recorder', () => {
  it('records the default microphone as WebM/Opus and releases it on stop', async () => {
    const rec = await loadRecorder();
    await rec.startRecording();
    expect(getUserMedia).toHaveBeenCalledWith({ audio: PLAIN });
    const [r] = FakeRecorder.made;
    expect(r.options).toEqual({ mimeType: 'audio/webm;codecs=opus' });
    expect(r.startArgs).toEqual([]); // no time slice
    expect(live(streams[0])).toBe(2);

    FakeRecorder.deliveries = [new Blob([]), new Blob(['abc']), new Blob([]), new Blob(['de'])];
    const clip = await rec.stopRecording();
    expect(clip.type).toBe('audio/webm');
    expect(clip.size).toBe(5);
    expect(await clip.text()).toBe('abcde');
    expect(live(streams[0])).toBe(0);

    await expect(rec.stopRecording()).rejects.toThrow('No active recording');
  });

  it('fails with "No active recording" when nothing records, touching nothing', async () => {
    const rec = await loadRecorder();
    await expect(rec.stopRecording()).rejects.toThrow('No active recording');
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('passes on a refused microphone', async () => {
    getUserMedia.mockRejectedValueOnce(new Error('NotAllowedError'));
    const rec = await loadRecorder();
    await expect(rec.startRecording()).rejects.toThrow('NotAllowedError');
    await expect(rec.stopRecording()).rejects.toThrow('No active recording');
  });

  it('stops the microphone when the recorder cannot be created', async () => {
    FakeRecorder.failCreate = true;
    const rec = await loadRecorder();
    await expect(rec.startRecording()).rejects.toThrow('NotSupportedError');
    expect(live(streams[0])).toBe(0);
    await expect(rec.stopRecording()).rejects.toThrow('No active recording');
  });

  it('gives a second stop the same clip instead of hanging', async () => {
    const rec = await loadRecorder();
    await rec.startRecording();
    FakeRecorder.deliveries = [new Blob(['xy'])];
    const [a, b] = await Promise.all([rec.stopRecording(), rec.stopRecording()]);
    expect(a).toBe(b);
    expect(a.size).toBe(2);
  });

  it('a stop during a slow microphone start waits for it and leaves no track running', async () => {
    let open!: () => void;
    getUserMedia.mockImplementationOnce(
      () =>
        new Promise((resolve) => {
          open = () => {
            const s = new FakeStream();
            streams.push(s);
            resolve(s);
          };
        }),
    );
    const rec = await loadRecorder();
    const started = rec.startRecording().catch(() => undefined);
    FakeRecorder.deliveries = [new Blob(['q'])];
    const stopped = rec.stopRecording();
    open();
    await started;
    expect((await stopped).size).toBe(1);
    expect(live(streams[0])).toBe(0);
  });

  it('a stop during a start that fails rejects and leaves nothing open', async () => {
    let refuse!: () => void;
    getUserMedia.mockImplementationOnce(
      () =>
        new Promise((_resolve, reject) => (refuse = () => reject(new Error('NotAllowedError')))),
    );
    const rec = await loadRecorder();
    const started = rec.startRecording().catch(() => undefined);
    const stopped = rec.stopRecording();
    refuse();
    await started;
    await expect(stopped).rejects.toThrow('No active recording');
  });

  it('finishes at once when the recorder already ended on its own', async () => {
    const rec = await loadRecorder();
    await rec.startRecording();
    FakeRecorder.made[0].state = 'inactive';
    const clip = await rec.stopRecording();
    expect(clip.size).toBe(0);
    expect(live(streams[0])).toBe(0);
  });
});

// The engine's audio graph as the meter uses it: samples reach the script
// processor only when the microphone's source feeds it and it feeds the
// output, in buffers of the size it asked for.
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  sampleRate = 48000;
  state = 'running';
  closed = false;
  destination = { name: 'destination' };
  private sourceTo: unknown = null;
  private processor: {
    frames: number;
    output: unknown;
    onaudioprocess: ((e: unknown) => void) | null;
  } | null = null;
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createMediaStreamSource(stream: FakeStream) {
    expect(streams).toContain(stream);
    return { connect: (node: unknown) => (this.sourceTo = node) };
  }
  createScriptProcessor(frames: number) {
    const p = {
      frames,
      output: null as unknown,
      onaudioprocess: null,
      connect: (node: unknown) => (p.output = node),
    };
    this.processor = p;
    return p;
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  play(samples: Float32Array) {
    const p = this.processor;
    if (!p || this.sourceTo !== p || p.output !== this.destination || this.closed) return;
    for (let at = 0; at < samples.length; at += p.frames) {
      const buffer = samples.slice(at, at + p.frames);
      p.onaudioprocess?.({ inputBuffer: { getChannelData: () => buffer } });
    }
  }
}

describe('the level meter', () => {
  beforeEach(() => {
    FakeAudioContext.made = [];
    vi.stubGlobal('AudioContext', FakeAudioContext);
    vi.useFakeTimers({ toFake: ['Date'] });
  });
  afterEach(() => vi.useRealTimers());

  // `heardMs` of samples at 48 kHz, each from `at(i)`, over a 1 s recording.
  const samples = (heardMs: number, at: (i: number) => number) =>
    Float32Array.from({ length: heardMs * 48 }, (_, i) => at(i));
  it.each([
    ['digital silence', true, 1000, () => 0],
    ['room noise below the floor', true, 1000, (i: number) => (i % 2 ? 0.008 : -0.008)],
    ['quiet speech', false, 1000, (i: number) => 0.05 * Math.sin(i / 10)],
    ['one loud negative swing', false, 1000, (i: number) => (i === 30000 ? -0.5 : 0)],
    ['speech in the first buffer only', false, 1000, (i: number) => (i < 100 ? 0.2 : 0)],
    ['silence heard for under half the clip', false, 400, () => 0],
  ])('%s: silent %s', async (_name, silent, heardMs, at) => {
    const rec = await loadRecorder();
    await rec.startRecording();
    const [ctx] = FakeAudioContext.made;
    ctx.play(samples(heardMs, at));
    vi.setSystemTime(Date.now() + 1000);
    await rec.stopRecording();
    expect(rec.lastClipInfo()).toEqual({ durationMs: 1000, silent });
    await rec.lastClipPcm();
    expect(ctx.closed).toBe(true);
  });

  // A short recording's words may all be in the tap's buffer in flight at
  // the stop; a "silent" verdict stands only once that buffer is heard.
  it.each([
    ['speech', 0.2, false],
    ['more silence', 0, true],
  ])('silent at the stop, then %s in the last buffer: silent %s', async (_n, level, silent) => {
    const rec = await loadRecorder();
    await rec.startRecording();
    const [ctx] = FakeAudioContext.made;
    ctx.play(samples(512, () => 0));
    vi.setSystemTime(Date.now() + 700);
    await rec.stopRecording();
    expect(rec.lastClipInfo().silent).toBe(true);
    const verdict = rec.lastClipSilent();
    ctx.play(samples(171, () => level));
    expect(await verdict).toBe(silent);
  });

  it('a recording heard speaking does not wait for the last buffer to say so', async () => {
    const rec = await loadRecorder();
    await rec.startRecording();
    const [ctx] = FakeAudioContext.made;
    ctx.play(samples(512, () => 0.1));
    vi.setSystemTime(Date.now() + 600);
    await rec.stopRecording();
    expect(await rec.lastClipSilent()).toBe(false);
  });

  it('hands over the clip at once and completes the 16 kHz copy with the buffer in flight', async () => {
    const rec = await loadRecorder();
    await rec.startRecording();
    const [ctx] = FakeAudioContext.made;
    ctx.play(samples(512, () => 0.1));
    vi.setSystemTime(Date.now() + 600);
    // No buffer comes between the stop and the clip: a cloud route never
    // waits for the tap.
    await rec.stopRecording();
    const pcm = rec.lastClipPcm();
    expect(ctx.closed).toBe(false);
    ctx.play(samples(171, () => 0.1));
    expect((await pcm)?.length).toBe(((512 + 171) * 16) | 0);
    expect(ctx.closed).toBe(true);
  });
});

describe('probeMicrophone', () => {
  it('answers granted and lets the microphone go at once', async () => {
    const rec = await loadRecorder();
    expect(await rec.probeMicrophone()).toBe('granted');
    expect(live(streams[0])).toBe(0);
  });

  // The platform's error names: no device at all is not a refusal.
  it.each([
    ['NotAllowedError', 'denied'],
    ['SecurityError', 'denied'],
    ['NotFoundError', 'missing'],
    ['OverconstrainedError', 'missing'],
  ])('%s answers %s', async (name, outcome) => {
    getUserMedia.mockRejectedValueOnce(new DOMException('failed', name));
    const rec = await loadRecorder();
    expect(await rec.probeMicrophone()).toBe(outcome);
  });
});

describe('chosen microphone', () => {
  const mic = (deviceId: string, label: string) => ({ kind: 'audioinput', deviceId, label });
  let devices: Array<{ kind: string; deviceId: string; label: string }>;
  let toasts: string[];

  async function withChoice(deviceId: string, label: string) {
    vi.resetModules();
    const dev = await import('./devices');
    const rec = await import('./recorder');
    toasts = [];
    dev.onMicrophoneMissing((m) => toasts.push(m));
    dev.setMicrophoneChoice({ deviceId, label });
    return rec;
  }

  beforeEach(() => {
    devices = [mic('default', 'Default'), mic('usb-1', 'USB Headset'), mic('int-1', 'Built-in')];
    vi.stubGlobal('navigator', {
      mediaDevices: { getUserMedia, enumerateDevices: vi.fn(async () => devices) },
    });
  });

  const record = async (rec: typeof import('./recorder')) => {
    await rec.startRecording();
    await rec.stopRecording();
  };

  it('opens the chosen device by id, or by its name when the id changed', async () => {
    const rec = await withChoice('usb-1', 'USB Headset');
    await record(rec);
    devices[1] = mic('usb-2', 'USB Headset');
    await record(rec);
    expect(getUserMedia.mock.calls.map((c) => c[0])).toEqual([
      { audio: { ...PLAIN, deviceId: { exact: 'usb-1' } } },
      { audio: { ...PLAIN, deviceId: { exact: 'usb-2' } } },
    ]);
    expect(toasts).toEqual([]);
  });

  it('uses the default when the device is gone, and says so once', async () => {
    const rec = await withChoice('usb-1', 'USB Headset');
    devices.splice(1, 1);
    await record(rec);
    await record(rec);
    expect(getUserMedia.mock.calls.map((c) => c[0])).toEqual([{ audio: PLAIN }, { audio: PLAIN }]);
    expect(toasts).toEqual(['USB Headset not found; recording from the system default']);
    // Back and gone again: said again.
    devices.splice(1, 0, mic('usb-1', 'USB Headset'));
    await record(rec);
    devices.splice(1, 1);
    await record(rec);
    expect(toasts).toHaveLength(2);
  });

  it('falls back to the default when the listed device fails to open', async () => {
    const rec = await withChoice('usb-1', 'USB Headset');
    getUserMedia.mockRejectedValueOnce(new DOMException('gone', 'NotFoundError'));
    await record(rec);
    expect(getUserMedia.mock.calls.map((c) => c[0])).toEqual([
      { audio: { ...PLAIN, deviceId: { exact: 'usb-1' } } },
      { audio: PLAIN },
    ]);
    expect(streams.every((s) => live(s) === 0)).toBe(true);
  });

  it('passes a refusal of the chosen device on', async () => {
    const rec = await withChoice('usb-1', 'USB Headset');
    getUserMedia.mockRejectedValueOnce(new DOMException('no', 'NotAllowedError'));
    await expect(rec.startRecording()).rejects.toThrow('no');
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });
});

describe('judgeSilence', () => {
  // 48 kHz: 48 frames a millisecond.
  it.each([
    ['all zeros over the whole clip', { peak: 0, frames: 72000 }, 1500, true],
    ['room noise below the floor', { peak: 0.009, frames: 72000 }, 1500, true],
    ['quiet speech', { peak: 0.05, frames: 72000 }, 1500, false],
    ['measured under half the clip', { peak: 0, frames: 24000 }, 1500, false],
    ['measured under 200 ms', { peak: 0, frames: 4800 }, 150, false],
    ['never measured', { peak: 0, frames: 0 }, 1500, false],
  ])('%s', (_name, m, durationMs, silent) => {
    expect(judgeSilence({ ...m, sampleRate: 48000 }, durationMs)).toBe(silent);
  });

  it('no meter (no audio graph) is never silence', () => {
    expect(judgeSilence(null, 1500)).toBe(false);
  });
});
