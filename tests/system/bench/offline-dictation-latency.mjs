// Offline dictation latency of the real app with no key: the XTest release
// of F8 → the text in the test editor, for about 5 s and 15 s of LibriVox
// read speech played by the fake microphone; the model's load at the press
// and the host's memory with the model loaded. Prints figures only.
//
//   node tests/system/bench/offline-dictation-latency.mjs [--runs N]
//
// The release time is the XTest driver's wall clock; the text's arrival is
// this process's wall clock when the editor's mirror file first holds text.
import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { startEditor } from '../lib/keys-support.mjs';
import {
  holdKey,
  recordTimed,
  startDictationWorld,
  waitPillState,
} from '../lib/dictation-support.mjs';
import { CLIPS_15S, CLIP_0890, librivoxWav, wordErrorRate } from '../lib/offline-speech.mjs';

const { values: opts } = parseArgs({
  options: { runs: { type: 'string', default: '3' } },
});
const RUNS = Number(opts.runs);

const rssMiB = (pid) => {
  const statm = fs.readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ');
  return (Number(statm[1]) * 4096) / (1024 * 1024);
};

for (const [name, clip] of [
  [
    '5 s',
    {
      files: [CLIP_0890.file],
      seconds: CLIP_0890.seconds,
      reference: CLIP_0890.reference,
    },
  ],
  ['15 s', CLIPS_15S],
]) {
  const ctx = await startDictationWorld();
  try {
    await librivoxWav(clip.files, ctx.wav);
    const app = await ctx.launch({ settings: { onboardingDone: true } });
    const pid = app.proc.pid;
    const idle = rssMiB(pid);
    const waits = [];
    let wer = 0;
    for (let i = 0; i < RUNS; i++) {
      const editor = await startEditor(ctx.world);
      await editor.focus();
      await recordTimed(app, 'pill', ['pill-state']);
      const { up } = await holdKey(ctx.driver, 'F8', clip.seconds * 1000 + 700);
      const text = await waitFor(() => editor.text() || null, {
        timeoutMs: 120000,
        intervalMs: 10,
      });
      waits.push(Date.now() - up);
      wer = wordErrorRate(clip.reference, text);
      await waitPillState(app, 'idle', { timeoutMs: 20000 });
      await editor.close();
      await sleep(500);
    }
    const loaded = rssMiB(pid);
    const status = await app.pages.main.evaluate(() => window.__corvane.invoke('local_stt_status'));
    console.log(
      `${name} of speech: release → text ${waits.map((w) => (w / 1000).toFixed(2)).join(', ')} s ` +
        `(WER ${(wer * 100).toFixed(0)} %); host memory ${idle.toFixed(0)} MiB before the first press, ` +
        `${loaded.toFixed(0)} MiB with the model loaded (engine's estimate ${(status.memoryBytes / 1048576).toFixed(0)} MiB)`,
    );
  } finally {
    await ctx.world.teardown();
  }
}
