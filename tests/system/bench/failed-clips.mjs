// failed_clip_list with a full folder of kept clips (20 of 36 MiB, the most
// the host keeps, the largest it accepts) in the real app under Xvfb: how
// long the main page waits for the list, and the longest wait of another
// command (is_overlay_free, sent back to back from the same page) meanwhile,
// which is how long the host's UI thread, the windows and the hotkeys were
// held up. Half the clips have the layout written before (audio first), half
// the current one (details first), unless --layout says otherwise. Also one
// failed_clip_read, which does read a whole clip. Prints figures only.
//
//   node tests/system/bench/failed-clips.mjs [--clips N] [--mib M] [--runs R]
//        [--layout old|new|both]
//   CORVANE_BIN=/path/to/corvane node ...   (another build, for a before/after)

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startWorld } from '../lib/index.mjs';
import { settleStartup } from '../lib/keys-support.mjs';

const { values: opts } = parseArgs({
  options: {
    clips: { type: 'string', default: '20' },
    mib: { type: 'string', default: '36' },
    runs: { type: 'string', default: '3' },
    layout: { type: 'string', default: 'both' },
  },
});

const details = (i) => ({
  durationMs: 600000 + i,
  mimeType: 'audio/webm;codecs=opus',
  profile: 'generic',
  time: Date.now() - i * 60000,
});

// The two layouts as the host writes them: compact JSON, keys in order.
function writeClip(dir, i, audio, old) {
  const file = path.join(dir, `bench-${String(i).padStart(2, '0')}.json`);
  const d = details(i);
  const fields = `"durationMs":${d.durationMs},"mimeType":"${d.mimeType}","profile":"${d.profile}","time":${d.time}`;
  const fd = fs.openSync(file, 'w', 0o600);
  try {
    if (old) fs.writeSync(fd, `{"audio":"`), fs.writeSync(fd, audio), fs.writeSync(fd, `",${fields}}`);
    else fs.writeSync(fd, `{${fields},"audio":"`), fs.writeSync(fd, audio), fs.writeSync(fd, `"}`);
  } finally {
    fs.closeSync(fd);
  }
}

// In the main page: commands back to back while the list is asked for.
async function measure(page, command, args) {
  return page.evaluate(
    async (command, args) => {
      const invoke = window.__corvane.invoke;
      let done = false;
      const waits = [];
      const other = (async () => {
        while (!done) {
          const t = performance.now();
          await invoke('is_overlay_free', {});
          waits.push(performance.now() - t);
        }
      })();
      await new Promise((r) => setTimeout(r, 100));
      const before = waits.length ? Math.max(...waits) : 0;
      const start = performance.now();
      const answer = await invoke(command, args);
      const ms = performance.now() - start;
      done = true;
      await other;
      return {
        ms,
        count: Array.isArray(answer) ? answer.length : 1,
        longestOther: Math.max(...waits),
        idleOther: before,
        others: waits.length,
      };
    },
    command,
    args,
  );
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const world = await startWorld({ tray: true });
try {
  const dir = path.join(world.home.appData, 'failed-clips');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const count = Number(opts.clips);
  // Base64 of random bytes, as a recording would be.
  const audio = crypto.randomBytes(Math.floor((Number(opts.mib) * 1024 * 1024 * 3) / 4)).toString('base64');
  for (let i = 0; i < count; i++) {
    const old = opts.layout === 'old' || (opts.layout === 'both' && i % 2 === 0);
    writeClip(dir, i, audio, old);
  }
  console.log(
    `${count} clips of ${(audio.length / 1048576).toFixed(1)} MiB (${opts.layout} layout), binary ${process.env.CORVANE_BIN || 'build/bin/corvane'}`,
  );

  const app = await world.launchApp();
  await settleStartup(app);
  const lists = [];
  for (let run = 1; run <= Number(opts.runs); run++) {
    const r = await measure(app.pages.main, 'failed_clip_list', {});
    lists.push(r);
    console.log(
      `failed_clip_list run ${run}: ${r.count} clips in ${fmt(r.ms)}; longest wait of another command meanwhile ${fmt(r.longestOther)} (${r.others} calls; ${fmt(r.idleOther)} before the list)`,
    );
  }
  console.log(
    `failed_clip_list median: answer ${fmt(median(lists.map((r) => r.ms)))}, longest other wait ${fmt(median(lists.map((r) => r.longestOther)))}`,
  );
  const read = await measure(app.pages.main, 'failed_clip_read', { name: 'bench-00' });
  console.log(
    `failed_clip_read of one clip: ${fmt(read.ms)}; longest wait of another command meanwhile ${fmt(read.longestOther)}`,
  );
  await app.stop();
} finally {
  await world.teardown();
}
