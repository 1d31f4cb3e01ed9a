// Microphone capture for hotkey sessions: one WebM/Opus clip per recording
// for the cloud providers, and beside it the same audio as 16 kHz 16-bit
// samples for the offline engine (which must not get the Opus clip: the
// codec's losses cost it a sixth of its accuracy). Runs on the main page's
// event loop; the session rules guarantee at most one recording at a time.
import { Downsampler, MAX_SPEECH_SECONDS, SPEECH_SAMPLE_RATE, joinPcm } from '../local/pcm';
import {
  captureConstraints,
  microphoneChosen,
  probeOutcome,
  recordingConstraints,
  type ProbeResult,
} from './devices';

const RECORDER_TYPE = 'audio/webm;codecs=opus';
const CLIP_TYPE = 'audio/webm';

// A clip whose samples never rise above this (about -40 dBFS) holds no
// speech: room noise stays well below it, quiet speech goes well above.
export const SILENCE_PEAK = 0.01;
// The meter must have heard at least this share of the recording (and this
// long) before its verdict counts; otherwise the clip is sent as always.
const MIN_MEASURED_SHARE = 0.5;
const MIN_MEASURED_MS = 200;
// The tap runs on the page's own loop: a buffer this large (about 170 ms at
// 48 kHz) rides out a busy moment there without losing audio; the 16 kHz
// copy waits for the buffer in flight (TAIL_WAIT_MS at most) so the last
// words are kept, while the clip is handed over at once.
const METER_FRAMES = 8192;
const TAIL_WAIT_MS = 400;
// The tap starts a little after the recorder (the audio graph opens first);
// past that allowance it must have heard this share of the recording.
const MIN_TAP_SHARE = 0.9;
const TAP_START_MS = 300;

export interface ClipInfo {
  durationMs: number;
  /** True only when the level was measured and never rose above SILENCE_PEAK. */
  silent: boolean;
}

// The input level, measured on the audio thread's schedule (page timers are
// throttled while the window is hidden, audio callbacks are not).
interface LevelMeter {
  ctx: AudioContext;
  peak: number;
  frames: number;
  // The 16 kHz copy, converted piece by piece as the audio arrives; past the
  // offline engine's limit only the count goes on, so that a long hands-free
  // recording does not grow without end and is still known to be too long.
  downsampler: Downsampler;
  pcm: Int16Array[];
  pcmLength: number;
  // Called once by the next audio buffer.
  onBuffer: (() => void) | null;
}

const MAX_PCM_SAMPLES = MAX_SPEECH_SECONDS * SPEECH_SAMPLE_RATE;

interface ActiveRecording {
  recorder: MediaRecorder;
  stream: MediaStream;
  chunks: Blob[];
  startedAt: number;
  meter: LevelMeter | null;
  // Set once stop was asked for, so a second stop waits for the same clip.
  stopping?: Promise<Blob>;
}

let active: ActiveRecording | null = null;
let lastInfo: ClipInfo = { durationMs: 0, silent: false };
let lastPcm: Promise<Int16Array | null> = Promise.resolve(null);
let lastSilent: Promise<boolean> = Promise.resolve(false);
// The start still waiting for the microphone: a stop that comes first (a
// press shorter than the device's opening time) waits for it, so the stream
// that opens afterwards is stopped too and never left running.
let starting: Promise<void> | null = null;

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) {
    try {
      track.stop();
    } catch {
      // A track that cannot be stopped is already ended.
    }
  }
}

// Asks for the microphone and lets it go at once. A failure is told apart:
// 'missing' when there is no capture device, 'denied' for a refusal.
export async function probeMicrophone(): Promise<ProbeResult> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stopTracks(stream);
    return 'granted';
  } catch (e) {
    return probeOutcome(e);
  }
}

// The chosen microphone (see devices.ts), or the default when it is gone or
// cannot be opened after all (unplugged between the listing and the open).
// With no choice the default is asked for at once, without listing devices.
function openMicrophone(): Promise<MediaStream> {
  if (!microphoneChosen()) return openDefaultMicrophone();
  return openChosenMicrophone();
}

const openDefaultMicrophone = () =>
  navigator.mediaDevices.getUserMedia({ audio: captureConstraints(null) });

async function openChosenMicrophone(): Promise<MediaStream> {
  const audio = await recordingConstraints();
  if (audio.deviceId === undefined) return navigator.mediaDevices.getUserMedia({ audio });
  try {
    return await navigator.mediaDevices.getUserMedia({ audio });
  } catch (e) {
    if (probeOutcome(e) !== 'missing') throw e;
    return openDefaultMicrophone();
  }
}

// Opens the chosen microphone and starts recording without a time slice, so
// the encoder hands over its data only when stopped. Rejects with the
// platform's error when the microphone or the recorder cannot be had; the
// microphone is never left open after a failure.
export function startRecording(): Promise<void> {
  const start = openAndRecord();
  starting = start;
  const settled = () => {
    if (starting === start) starting = null;
  };
  start.then(settled, settled);
  return start;
}

async function openAndRecord(): Promise<void> {
  const stream = await openMicrophone();
  try {
    const recorder = new MediaRecorder(stream, { mimeType: RECORDER_TYPE });
    const rec: ActiveRecording = {
      recorder,
      stream,
      chunks: [],
      startedAt: Date.now(),
      meter: startLevelMeter(stream),
    };
    recorder.addEventListener('dataavailable', (e: BlobEvent) => {
      if (e.data && e.data.size > 0) rec.chunks.push(e.data);
    });
    active = rec;
    recorder.start();
  } catch (e) {
    stopTracks(stream);
    active = null;
    throw e;
  }
}

function startLevelMeter(stream: MediaStream): LevelMeter | null {
  const Ctx = globalThis.AudioContext;
  if (!Ctx) return null;
  try {
    const ctx = new Ctx();
    const meter: LevelMeter = {
      ctx,
      peak: 0,
      frames: 0,
      downsampler: new Downsampler(ctx.sampleRate),
      pcm: [],
      pcmLength: 0,
      onBuffer: null,
    };
    const source = ctx.createMediaStreamSource(stream);
    const probe = ctx.createScriptProcessor(METER_FRAMES, 1, 1);
    probe.onaudioprocess = (e) => {
      const data = e.inputBuffer.getChannelData(0);
      let peak = meter.peak;
      for (let i = 0; i < data.length; i++) {
        const v = Math.abs(data[i]);
        if (v > peak) peak = v;
      }
      meter.peak = peak;
      meter.frames += data.length;
      keepPcm(meter, meter.downsampler.push(data));
      const waiting = meter.onBuffer;
      meter.onBuffer = null;
      waiting?.();
    };
    source.connect(probe);
    // The processor runs only while connected to an output; it writes silence.
    probe.connect(ctx.destination);
    if (ctx.state === 'suspended') ctx.resume().catch(() => undefined);
    return meter;
  } catch {
    return null;
  }
}

// The audio tap's next buffer (the one holding the recording's last words),
// or the time-out when the audio clock does not run.
function untilNextBuffer(meter: LevelMeter | null): Promise<void> {
  if (!meter || meter.frames === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, TAIL_WAIT_MS);
    meter.onBuffer = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

function keepPcm(meter: LevelMeter, piece: Int16Array): void {
  if (meter.pcmLength <= MAX_PCM_SAMPLES) {
    meter.pcm.push(piece);
  }
  meter.pcmLength += piece.length;
}

// The recording's 16 kHz samples; over the offline limit, an empty array one
// sample longer than the limit stands in, so the length check refuses it.
function takePcm(meter: LevelMeter | null, durationMs: number): Int16Array | null {
  if (!meter || meter.frames === 0) return null;
  keepPcm(meter, meter.downsampler.flush());
  if (meter.pcmLength > MAX_PCM_SAMPLES) return new Int16Array(MAX_PCM_SAMPLES + 1);
  // A tap that missed buffers (a page too busy to take them) would hand the
  // engine speech with holes in it: the clip, decoded, is the better copy.
  const heardMs = (meter.pcmLength / SPEECH_SAMPLE_RATE) * 1000;
  if (heardMs < MIN_TAP_SHARE * durationMs - TAP_START_MS) {
    console.warn(`Audio tap heard ${Math.round(heardMs)} of ${durationMs} ms; using the clip`);
    return null;
  }
  return joinPcm(meter.pcm);
}

/** Whether a measured level says "silence": see ClipInfo.silent. */
export function judgeSilence(
  meter: { peak: number; frames: number; sampleRate: number } | null,
  durationMs: number,
): boolean {
  if (!meter || meter.sampleRate <= 0) return false;
  const measuredMs = (meter.frames / meter.sampleRate) * 1000;
  if (measuredMs < MIN_MEASURED_MS || measuredMs < MIN_MEASURED_SHARE * durationMs) return false;
  return meter.peak < SILENCE_PEAK;
}

// The clip is complete once the recorder reports its stop: the cloud routes
// get it at once. The 16 kHz copy still lacks the tap's buffer in flight
// (the recording's last words), so it is completed separately, and only the
// offline route waits for it.
function finish(rec: ActiveRecording): Blob {
  const clip = new Blob(rec.chunks, { type: CLIP_TYPE });
  const durationMs = Date.now() - rec.startedAt;
  const m = rec.meter;
  const judge = () => judgeSilence(m && { ...m, sampleRate: m.ctx.sampleRate }, durationMs);
  lastInfo = { durationMs, silent: judge() };
  // The tap keeps running on the stopped track (it hears silence after the
  // stop), so its next buffer still comes.
  const tail = untilNextBuffer(m);
  // The buffer in flight may hold the only words of a short recording: a
  // "silent" verdict stands only once it has been heard too. A recording
  // that was heard speaking does not wait.
  lastSilent = lastInfo.silent ? tail.then(judge) : Promise.resolve(false);
  lastPcm = tail.then(() => {
    const pcm = takePcm(m, durationMs);
    m?.ctx.close().catch(() => undefined);
    return pcm;
  });
  stopTracks(rec.stream);
  if (active === rec) active = null;
  rec.chunks = [];
  return clip;
}

/**
 * The last completed recording as 16 kHz 16-bit samples, or null when the
 * audio could not be tapped (no audio context).
 */
export function lastClipPcm(): Promise<Int16Array | null> {
  return lastPcm;
}

/** Length and level of the clip the last stop completed. */
export function lastClipInfo(): ClipInfo {
  return lastInfo;
}

/**
 * Whether the last completed recording held nothing above the noise, with
 * the audio tap's last buffer heard (false at once when the stop's verdict
 * already heard speech).
 */
export function lastClipSilent(): Promise<boolean> {
  return lastSilent;
}

// Completes with the whole clip once the recorder reports its stop (which
// comes after its final data delivery) and the microphone is released.
export async function stopRecording(): Promise<Blob> {
  if (!active && starting) {
    try {
      await starting;
    } catch {
      // The start failed and released the microphone itself.
    }
  }
  const rec = active;
  if (!rec) throw new Error('No active recording');
  if (rec.stopping) return rec.stopping;
  rec.stopping = new Promise<Blob>((resolve, reject) => {
    // A recorder that already ended on its own (device lost) sends no
    // further stop notification.
    if (rec.recorder.state === 'inactive') {
      resolve(finish(rec));
      return;
    }
    rec.recorder.addEventListener('stop', () => resolve(finish(rec)), { once: true });
    try {
      rec.recorder.stop();
    } catch (e) {
      finish(rec);
      reject(e);
    }
  });
  return rec.stopping;
}
