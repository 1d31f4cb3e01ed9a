// Test inputs for the voice pipeline: spoken WAV files for the engine's fake
// microphone, made with espeak-ng and normalised by ffmpeg.

import fs from 'node:fs';
import path from 'node:path';
import { run } from './proc.mjs';

/**
 * Writes `file` as 48 kHz mono 16-bit PCM WAV speaking `text`, with
 * `padMs` of silence before and after (the fake device loops the file, so the
 * padding keeps one utterance from running into the next).
 */
export async function makeSpeechWav(
  text,
  file,
  { voice = 'en-us', wordsPerMinute = 160, padMs = 400 } = {},
) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const raw = `${file}.espeak.wav`;
  await run('espeak-ng', ['-v', voice, '-s', String(wordsPerMinute), '-w', raw, text], {
    timeoutMs: 30000,
  });
  const pad = (padMs / 1000).toFixed(3);
  await run(
    'ffmpeg',
    [
      '-hide_banner',
      '-loglevel',
      'error',
      '-y',
      '-i',
      raw,
      '-af',
      `adelay=${padMs}:all=1,apad=pad_dur=${pad}`,
      '-ar',
      '48000',
      '-ac',
      '1',
      '-c:a',
      'pcm_s16le',
      file,
    ],
    { timeoutMs: 30000 },
  );
  fs.rmSync(raw, { force: true });
  return file;
}

/** A WAV of silence, for sessions that must record nothing intelligible. */
export async function makeSilenceWav(file, { seconds = 2 } = {}) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await run(
    'ffmpeg',
    [
      '-hide_banner',
      '-loglevel',
      'error',
      '-y',
      '-f',
      'lavfi',
      '-i',
      `anullsrc=r=48000:cl=mono`,
      '-t',
      String(seconds),
      '-c:a',
      'pcm_s16le',
      file,
    ],
    { timeoutMs: 30000 },
  );
  return file;
}
