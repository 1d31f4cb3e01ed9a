// The read-speech clips of the pocketsphinx test data as fake-microphone
// WAVs, and the word error rate of a typed text against a clip's reference.
import path from 'node:path';
import { run } from './proc.mjs';

const DATA = '/usr/share/pocketsphinx/test/data/librivox';

export const CLIP_0920 = {
  file: 'sense_and_sensibility_01_austen_64kb-0920.wav',
  seconds: 6.1,
  reference:
    'had he married a more a amiable woman he might have been made still more respectable than he was',
};
export const CLIP_0890 = {
  file: 'sense_and_sensibility_01_austen_64kb-0890.wav',
  seconds: 5.3,
  reference: 'unless to be rather cold hearted and rather selfish is to be ill disposed',
};
export const CLIPS_15S = {
  files: [
    'sense_and_sensibility_01_austen_64kb-0870.wav',
    'sense_and_sensibility_01_austen_64kb-0920.wav',
    'sense_and_sensibility_01_austen_64kb-0880.wav',
  ],
  seconds: 16.1,
  reference:
    'and mister john dashwood had then leisure to consider how much there might be prudently in his power to do for them ' +
    'had he married a more a amiable woman he might have been made still more respectable than he was ' +
    'he was not an ill disposed young man',
};

/** The clips end to end, padded with 400 ms of silence either side, as 48 kHz mono WAV. */
export async function librivoxWav(files, out, { padMs = 400 } = {}) {
  const inputs = files.flatMap((f) => ['-i', path.join(DATA, f)]);
  const joined = files.map((_, i) => `[${i}:a]`).join('') + `concat=n=${files.length}:v=0:a=1`;
  const pad = (padMs / 1000).toFixed(3);
  await run(
    'ffmpeg',
    [
      '-hide_banner',
      '-loglevel',
      'error',
      '-y',
      ...inputs,
      '-filter_complex',
      `${joined},adelay=${padMs}:all=1,apad=pad_dur=${pad}`,
      '-ar',
      '48000',
      '-ac',
      '1',
      '-c:a',
      'pcm_s16le',
      out,
    ],
    { timeoutMs: 30000 },
  );
  return out;
}

const words = (text) =>
  text
    .toLowerCase()
    .replace(/[.,?!]/g, '')
    .split(/\s+/)
    .filter(Boolean);

/** Word-level edit distance over the reference's word count. */
export function wordErrorRate(reference, typed) {
  const ref = words(reference);
  const hyp = words(typed);
  let row = Array.from({ length: hyp.length + 1 }, (_, j) => j);
  for (let i = 1; i <= ref.length; i++) {
    const next = [i];
    for (let j = 1; j <= hyp.length; j++) {
      next[j] = Math.min(
        row[j] + 1,
        next[j - 1] + 1,
        row[j - 1] + (ref[i - 1] === hyp[j - 1] ? 0 : 1),
      );
    }
    row = next;
  }
  return row[hyp.length] / ref.length;
}
