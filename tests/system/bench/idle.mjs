// Idle benchmark of the real app under Xvfb + openbox + trayer: start-up time
// (spawn until the pill window is mapped), resident memory after 30 s idle,
// and CPU time over 60 s idle, each summed over the app and all its
// descendant processes (the web engine's helpers). The app starts set up
// (onboarding done, main window hidden), as it idles all day; --first-run
// measures the first start instead, with the onboarding page open (its
// blinking caret alone wakes the engine twice a second). Prints figures only.
//
//   node tests/system/bench/idle.mjs [--runs N] [--idle-rss-after S] [--cpu-window S] [--first-run]

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { startWorld, sleep, waitFor } from '../lib/index.mjs';
import { writeStore } from '../lib/dictation-support.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    'idle-rss-after': { type: 'string', default: '30' },
    'cpu-window': { type: 'string', default: '60' },
    'first-run': { type: 'boolean', default: false },
  },
});
const RUNS = Number(opts.runs);
const RSS_AFTER_S = Number(opts['idle-rss-after']);
const CPU_WINDOW_S = Number(opts['cpu-window']);
const CLK_TCK = 100; // Linux USER_HZ
const PAGE = 4096;

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    // fields after the name: state(0) ppid(1) ... utime(11) stime(12) ... rss(21)
    return {
      pid,
      ppid: Number(f[1]),
      ticks: Number(f[11]) + Number(f[12]),
      rssPages: Number(f[21]),
    };
  } catch {
    return null;
  }
}

/** The process and all its descendants, from /proc. */
function tree(rootPid) {
  const all = fs
    .readdirSync('/proc')
    .filter((n) => /^\d+$/.test(n))
    .map((n) => stat(Number(n)))
    .filter(Boolean);
  const children = new Map();
  for (const p of all) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const out = [];
  const queue = all.filter((p) => p.pid === rootPid);
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(children.get(p.pid) ?? []));
  }
  return out;
}

async function pillMapped(x) {
  for (const id of await x.clientWindows('Corvane Recording'))
    if (await x.isViewable(id)) return true;
  return false;
}

/** "corvane" or the helper's --type (renderer, zygote, utility ...), for the breakdown. */
function describe(pid) {
  try {
    // The engine's helpers rewrite their argv into one space-separated string.
    const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const type = argv.find((a) => a.startsWith('--type='))?.slice(7);
    return `${pid}:${type ?? argv[0].split('/').pop()}`;
  } catch {
    return `${pid}:gone`;
  }
}

/** Proportional set size in KiB (shared pages split among their users), 0 when unreadable. */
function pssKiB(pid) {
  try {
    return Number(
      /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0,
    );
  } catch {
    return 0;
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const world = await startWorld({ tray: true });
const results = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    if (!opts['first-run']) writeStore(world, { settings: { onboardingDone: true } });
    // No remote debugging port: the figures are those of a normal start.
    const app = await world.launchApp({ connect: false, remoteDebugging: false });
    await waitFor(() => pillMapped(world.x), {
      timeoutMs: 60000,
      intervalMs: 10,
      what: 'the pill to be mapped',
    });
    const startupMs = Date.now() - app.spawnedAt;

    const sinceStart = Date.now() - app.spawnedAt;
    await sleep(Math.max(0, RSS_AFTER_S * 1000 - sinceStart));
    const procs = tree(app.pid);
    const rssMiB = (procs.reduce((a, p) => a + p.rssPages, 0) * PAGE) / 2 ** 20;
    const pssMiB = procs.reduce((a, p) => a + pssKiB(p.pid), 0) / 1024;
    const pssByProcess = procs
      .map((p) => `${describe(p.pid)} ${(pssKiB(p.pid) / 1024).toFixed(0)}`)
      .join(', ');

    const before = new Map(tree(app.pid).map((p) => [p.pid, p.ticks]));
    await sleep(CPU_WINDOW_S * 1000);
    const after = tree(app.pid);
    const cpuTicks = after.reduce((a, p) => a + p.ticks - (before.get(p.pid) ?? 0), 0);
    const perProcess = after
      .map(
        (p) =>
          `${describe(p.pid)} ${((p.ticks - (before.get(p.pid) ?? 0)) / CLK_TCK).toFixed(2)} s`,
      )
      .join(', ');
    const cpuS = cpuTicks / CLK_TCK;

    const r = {
      run,
      startupMs,
      processes: procs.length,
      rssMiB,
      pssMiB,
      cpuS,
      cpuPercent: (100 * cpuS) / CPU_WINDOW_S,
    };
    results.push(r);
    console.log(
      `run ${run}: start-up ${startupMs} ms to the pill mapped; ${procs.length} processes; ` +
        `RSS ${rssMiB.toFixed(1)} MiB (PSS ${pssMiB.toFixed(1)} MiB) after ${RSS_AFTER_S} s idle; ` +
        `CPU ${cpuS.toFixed(2)} s over ${CPU_WINDOW_S} s idle (${r.cpuPercent.toFixed(2)} % of one core)`,
    );
    console.log(`  PSS by process (MiB): ${pssByProcess}`);
    console.log(`  CPU by process: ${perProcess}`);
    await app.stop();
    await sleep(1000);
  }
  console.log(
    `median of ${RUNS}: start-up ${median(results.map((r) => r.startupMs))} ms, ` +
      `idle RSS ${median(results.map((r) => r.rssMiB)).toFixed(1)} MiB ` +
      `(PSS ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB), ` +
      `idle CPU ${median(results.map((r) => r.cpuS)).toFixed(2)} s / ${CPU_WINDOW_S} s`,
  );
} finally {
  await world.teardown();
}
