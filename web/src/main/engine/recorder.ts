// Microphone capture for hotkey sessions: one WebM/Opus clip per recording.
// Runs on the main page's event loop; the session rules guarantee at most one
// recording at a time.

const RECORDER_TYPE = 'audio/webm;codecs=opus';
const CLIP_TYPE = 'audio/webm';

interface ActiveRecording {
  recorder: MediaRecorder;
  stream: MediaStream;
  chunks: Blob[];
  // Set once stop was asked for, so a second stop waits for the same clip.
  stopping?: Promise<Blob>;
}

let active: ActiveRecording | null = null;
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

// Asks for the microphone and lets it go at once; false when access fails.
export async function probeMicrophone(): Promise<boolean> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stopTracks(stream);
    return true;
  } catch {
    return false;
  }
}

// Opens the default microphone and starts recording without a time slice, so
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
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  try {
    const recorder = new MediaRecorder(stream, { mimeType: RECORDER_TYPE });
    const rec: ActiveRecording = { recorder, stream, chunks: [] };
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

function finish(rec: ActiveRecording): Blob {
  const clip = new Blob(rec.chunks, { type: CLIP_TYPE });
  stopTracks(rec.stream);
  if (active === rec) active = null;
  rec.chunks = [];
  return clip;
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
