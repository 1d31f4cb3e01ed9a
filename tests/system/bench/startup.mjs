// Start-up benchmark of the real app under Xvfb + openbox + trayer, set up
// (onboarding done, a Groq key in the keyring) as it starts at every login.
// Two figures, each from the process spawn:
//   - the pill window mapped, polled on the X server every 5 ms, in starts
//     without the remote debugging port (a normal start);
//   - the main page ready for a dictation (stored keys read, hotkeys in
//     force), from the page's "ready-for-dictation" mark, read afterwards
//     through the debugging port in a second series of starts.
// Prints figures only.
//
//   node tests/system/bench/startup.mjs [--runs N] [--base BIN] [--cpus LIST]
//
// --base BIN: another build (e.g. the main branch's) started in turns with
// this one, in the same world, so the machine's load falls on both.

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { startWorld, sleep, waitFor } from '../lib/index.mjs';
import { settleStartup } from '../lib/keys-support.mjs';
import { storeWithKey, vaultLookup, writeStore } from '../lib/dictation-support.mjs';
import { appBinary } from '../lib/app.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '10' },
    // The program to compare with, its starts taking turns with this
    // build's (e.g. a build of the main branch); none: this build alone.
    base: { type: 'string', default: process.env.CORVANE_BASE_BIN ?? '' },
    // CPUs the app may use (taskset's list, e.g. 0,1: a 2-core machine).
    cpus: { type: 'string', default: '' },
  },
});
const WRAPPER = opts.cpus ? ['taskset', '-c', opts.cpus] : [];
const RUNS = Number(opts.runs);
const SIDES = opts.base
  ? [
      { label: 'before', binary: opts.base },
      { label: 'now', binary: appBinary },
    ]
  : [{ label: 'this build', binary: appBinary }];

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const summary = (xs) =>
  `median ${quantile(xs, 0.5)} ms, p90 ${quantile(xs, 0.9)} ms, ` +
  `min ${Math.min(...xs)} ms, max ${Math.max(...xs)} ms (${xs.length} starts)`;

const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function pillMapped(x) {
  for (const id of await x.clientWindows('Corvane Recording'))
    if (await x.isViewable(id)) return true;
  return false;
}

const world = await startWorld({ tray: true });
try {
  // A first start moves the key from the file into the keyring, so the
  // measured starts read it from there, as every later start does.
  writeStore(world, storeWithKey());
  const first = await world.launchApp();
  await first.connect();
  await settleStartup(first);
  await waitFor(async () => (await vaultLookup(world, 'groq_api_key')) !== '', {
    timeoutMs: 20000,
    what: 'the key in the keyring',
  });
  await first.stop();
  await sleep(1000);

  const pill = SIDES.map(() => []);
  for (let run = 1; run <= RUNS; run++) {
    for (const [n, { binary }] of SIDES.entries()) {
      const app = await world.launchApp({
        connect: false,
        remoteDebugging: false,
        binary,
        wrapper: WRAPPER,
      });
      await waitFor(() => pillMapped(world.x), {
        timeoutMs: 60000,
        intervalMs: 5,
        what: 'the pill to be mapped',
      });
      pill[n].push(Date.now() - app.spawnedAt);
      await sleep(2500); // let the start finish before the next
      await app.stop();
      await sleep(1000);
    }
  }
  const pillLoad = loadAverage();

  const ready = SIDES.map(() => []);
  for (let run = 1; run <= RUNS; run++) {
    for (const [n, { binary }] of SIDES.entries()) {
      const app = await world.launchApp({ connect: false, binary, wrapper: WRAPPER });
      await app.connect();
      await settleStartup(app);
      const at = await app.pages.main.evaluate(() => {
        const mark = performance.getEntriesByName('ready-for-dictation')[0];
        return mark ? performance.timeOrigin + mark.startTime : null;
      });
      if (at === null) throw new Error('the main page set no ready-for-dictation mark');
      ready[n].push(Math.round(at - app.spawnedAt));
      await app.stop();
      await sleep(1000);
    }
  }
  console.log(`spawn → pill mapped (load average ${pillLoad}):`);
  SIDES.forEach((side, n) => console.log(`  ${side.label.padEnd(10)} ${summary(pill[n])}`));
  console.log(`spawn → main page ready for a dictation (load average ${loadAverage()}):`);
  SIDES.forEach((side, n) => console.log(`  ${side.label.padEnd(10)} ${summary(ready[n])}`));
} finally {
  await world.teardown();
}
