// The user's choice of microphone: which input devices there are, which one
// a recording opens, and a live level for the Settings page. A choice is
// kept as the device's id with its label beside it: ids change when a
// device is plugged into another port or the browser profile is reset, the
// label usually does not. Main page event loop.

export interface MicrophoneChoice {
  /** The device id; "" for the system default. */
  deviceId: string;
  /** The device's name when it was chosen, the fall-back when the id is gone. */
  label: string;
}

export interface Microphone {
  deviceId: string;
  label: string;
}

// The pseudo-devices "default" and "communications" stand for the system's
// own choice, which the "System default" entry already is.
const ALIAS_IDS = new Set(['default', 'communications']);

/** The input devices by name, without the aliases of the system default. */
export async function listMicrophones(): Promise<Microphone[]> {
  const media = globalThis.navigator?.mediaDevices;
  if (!media?.enumerateDevices) return [];
  const all = await media.enumerateDevices();
  return all
    .filter((d) => d.kind === 'audioinput' && d.deviceId && !ALIAS_IDS.has(d.deviceId))
    .map((d, i) => ({ deviceId: d.deviceId, label: d.label || `Microphone ${i + 1}` }));
}

export type Resolved =
  { kind: 'default' } | { kind: 'device'; deviceId: string } | { kind: 'missing'; label: string };

/**
 * Which device a recording opens for a choice: the same id, else the one
 * device with the same label, else (the chosen device is gone) the default.
 */
export function resolveMicrophone(
  choice: MicrophoneChoice | null,
  devices: Microphone[],
): Resolved {
  if (!choice || !choice.deviceId) return { kind: 'default' };
  if (devices.some((d) => d.deviceId === choice.deviceId))
    return { kind: 'device', deviceId: choice.deviceId };
  const byLabel = choice.label ? devices.filter((d) => d.label === choice.label) : [];
  if (byLabel.length === 1) return { kind: 'device', deviceId: byLabel[0].deviceId };
  return { kind: 'missing', label: choice.label || 'The chosen microphone' };
}

/** The pill's one notice that the chosen device is gone. */
export function missingMicrophoneMessage(label: string): string {
  return `${label} not found; recording from the system default`;
}

let choice: MicrophoneChoice | null = null;
// The choice the notice was given for: said once, again only after the
// device came back or another one was chosen.
let toldMissing: MicrophoneChoice | null = null;
let tell: (message: string) => void = () => undefined;

export function setMicrophoneChoice(next: MicrophoneChoice | null): void {
  if (next?.deviceId === choice?.deviceId && next?.label === choice?.label) return;
  choice = next && next.deviceId ? { ...next } : null;
  toldMissing = null;
}

/** Whether a device other than the system default is chosen. */
export function microphoneChosen(): boolean {
  return choice !== null;
}

/** Where the notice of a missing device goes (the pill's toast). */
export function onMicrophoneMissing(cb: (message: string) => void): void {
  tell = cb;
}

/**
 * The audio constraints of the next recording: the chosen device when it is
 * present, otherwise the default (saying so once). Listing the devices
 * failing means the default too.
 */
export async function recordingConstraints(): Promise<MediaTrackConstraints> {
  const current = choice;
  if (!current) return captureConstraints(null);
  let devices: Microphone[] = [];
  try {
    devices = await listMicrophones();
  } catch {
    // Unlisted devices: the default is all that can be opened.
  }
  const r = resolveMicrophone(current, devices);
  if (r.kind === 'device') {
    toldMissing = null;
    return captureConstraints(r.deviceId);
  }
  if (r.kind === 'missing' && toldMissing !== current) {
    toldMissing = current;
    tell(missingMicrophoneMessage(r.label));
  }
  return captureConstraints(null);
}

/**
 * The microphone's signal as it comes: the engine's voice processing (echo
 * cancelling, noise suppression, automatic gain) is made for calls. A speech
 * recogniser is trained on plain recordings, the automatic gain would move
 * the system's microphone level on its own, and the processing's working
 * memory, taken anew for each recording, stays with the page afterwards
 * (about 16 MiB after twenty dictations). The level meter hears the same.
 */
export function captureConstraints(deviceId: string | null): MediaTrackConstraints {
  const plain = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
  return deviceId ? { ...plain, deviceId: { exact: deviceId } } : plain;
}

export type ProbeResult = 'granted' | 'denied' | 'missing';

// A failed request because nothing can capture, not because it was refused.
const NO_DEVICE_ERRORS = new Set(['NotFoundError', 'OverconstrainedError', 'DevicesNotFoundError']);

export function probeOutcome(error: unknown): ProbeResult {
  const name = (error as { name?: unknown } | null)?.name;
  return typeof name === 'string' && NO_DEVICE_ERRORS.has(name) ? 'missing' : 'denied';
}

export interface LevelMonitor {
  stop(): void;
}

/**
 * Opens a device (null: the default) and reports its peak level, 0 to 1,
 * about ten times a second until stopped. The microphone is released on
 * stop, also when the stop comes before the device opened.
 */
export function monitorLevel(
  deviceId: string | null,
  onLevel: (peak: number) => void,
  onError?: (e: unknown) => void,
): LevelMonitor {
  let stopped = false;
  let release = () => undefined as void;
  const open = async () => {
    const stream = await navigator.mediaDevices.getUserMedia({
      audio: captureConstraints(deviceId),
    });
    const stopTracks = () => stream.getTracks().forEach((t) => t.stop());
    if (stopped) {
      stopTracks();
      return;
    }
    const Ctx = globalThis.AudioContext;
    if (!Ctx) {
      release = stopTracks;
      return;
    }
    const ctx = new Ctx();
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    ctx.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    const timer = setInterval(() => {
      analyser.getFloatTimeDomainData(samples);
      let peak = 0;
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
      onLevel(Math.min(1, peak));
    }, 100);
    release = () => {
      clearInterval(timer);
      stopTracks();
      ctx.close().catch(() => undefined);
    };
  };
  open().catch((e) => {
    if (!stopped) onError?.(e);
  });
  return {
    stop() {
      stopped = true;
      release();
    },
  };
}
