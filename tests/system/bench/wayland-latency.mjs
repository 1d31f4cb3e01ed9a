// Hotkey and dictation latency on a headless sway session beside the same
// figures under Xvfb + openbox, with the fake providers answering at once.
// Prints figures only.
//
// 1. `corvane --hotkey dictation press` and `corvane-hotkey dictation press`
//    run → "f8-start" in the main page (a new process finds the running
//    copy through the single-instance socket). On sway also F8 pressed with
//    wtype → the same event through sway's `bindsym … exec …` (the path a
//    user takes), bound to the sender that --binding names.
// 2. F8 release → the polished text in the target editor: a native Wayland
//    window on sway (virtual keyboard, data control), the X11 editor under
//    Xvfb (XTest, X clipboard). The program's own share is the total less
//    the fake server's time, which is close to nothing here.
//
//   node tests/system/bench/wayland-latency.mjs [--runs N] [--hold MS]
//        [--binding fast|program]   (sway's F8 runs corvane-hotkey, or corvane --hotkey)
//
// Time stamps are wall-clock milliseconds of this machine: this process's
// (before it starts a command) and the page's (performance.timeOrigin +
// performance.now()).

import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';
import { appBinary, hotkeyBinary, sleep, startProcess, waitFor, withTimeout } from '../lib/index.mjs';
import { holdKey, startDictationWorld, storeWithKey } from '../lib/dictation-support.mjs';
import { startEditor } from '../lib/keys-support.mjs';
import { hotkeyBindings, startSwayDictation, swayMissing, userBinary } from '../lib/sway.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' },
    dictations: { type: 'string', default: '8' },
    hold: { type: 'string', default: '1200' },
    binding: { type: 'string', default: 'fast' },
  },
});
const RUNS = Number(opts.runs);
const DICTATIONS = Number(opts.dictations);
const HOLD_MS = Number(opts.hold);
const SENDER = opts.binding === 'fast' ? 'corvane-hotkey' : 'corvane --hotkey';
const SPOKEN = 'open vs code now';
const PASTED = 'Open VS Code now.';

const nodeNow = () => performance.timeOrigin + performance.now();
const quantile = (sorted, q) =>
  sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
function summary(values) {
  const s = [...values].sort((a, b) => a - b);
  const f = (ms) => `${ms.toFixed(1)} ms`;
  return `median ${f(quantile(s, 0.5))}   p95 ${f(quantile(s, 0.95))}   min ${f(s[0])}   max ${f(s.at(-1))}   (n=${s.length})`;
}

async function listenStarts(app) {
  await app.pages.main.evaluate(async () => {
    window.__bench = { starts: [], stops: 0 };
    await window.__corvane.listen('f8-start', () =>
      window.__bench.starts.push(performance.timeOrigin + performance.now()),
    );
    await window.__corvane.listen('f8-stop', () => (window.__bench.stops += 1));
  });
}
const restartCount = (app) =>
  app.pages.main.evaluate(() => {
    window.__bench.starts = [];
    window.__bench.stops = 0;
  });
const startsSeen = (app) => app.pages.main.evaluate(() => window.__bench.starts.length);
const startAt = (app, i) => app.pages.main.evaluate((n) => window.__bench.starts[n], i);

/** `press()` then `release()` RUNS times: press start → "f8-start" arrival. */
async function pressLatency(app, press, release) {
  const delays = [];
  for (let i = 0; i < RUNS + 2; i++) {
    const sentAt = nodeNow();
    await press();
    await withTimeout(
      waitFor(async () => (await startsSeen(app)) > i, { timeoutMs: 10000, intervalMs: 2 }),
      12000,
      `f8-start ${i + 1}`,
    );
    const arrivedAt = await startAt(app, i);
    await release();
    await waitFor(() => app.pages.main.evaluate((n) => window.__bench.stops >= n, i + 1), {
      timeoutMs: 10000,
      intervalMs: 5,
    });
    if (i >= 2) delays.push(arrivedAt - sentAt);
    await sleep(500); // past the double-tap window
  }
  return delays;
}

/** F8 held HOLD_MS, then release → text in the editor; `hold` returns the release time. */
async function dictationLatency(fake, openEditor, hold) {
  const totals = [];
  for (let i = 0; i < DICTATIONS; i++) {
    const editor = await openEditor();
    await fake.reset();
    await fake.dictation(SPOKEN, 'Open vs code now.');
    const releasedAt = await hold();
    await waitFor(() => editor.text() === PASTED, { timeoutMs: 20000, intervalMs: 2 });
    totals.push(nodeNow() - releasedAt);
    await editor.close();
    await sleep(1500); // the clipboard put back before the next
  }
  return totals;
}

const figures = {};

// Headless sway.
const missing = swayMissing();
if (missing) {
  console.log(`sway: skipped (${missing})`);
} else {
  const ctx = await startSwayDictation({
    key: 'gsk-bench-wayland',
    spoken: SPOKEN,
    config: hotkeyBindings('F8', 'dictation', { sender: opts.binding }),
  });
  try {
    const { session, app, fake } = ctx;
    const edit = await ctx.startNativeEditor();
    await listenStarts(app);
    const hotkey = (action) =>
      session.run(userBinary(appBinary), ['--hotkey', 'dictation', action]);
    const fast = (action) => session.run(userBinary(hotkeyBinary), ['dictation', action]);
    figures['sway: corvane --hotkey press → f8-start'] = await pressLatency(
      app,
      () => hotkey('press'),
      () => hotkey('release'),
    );
    await restartCount(app);
    figures['sway: corvane-hotkey press → f8-start'] = await pressLatency(
      app,
      () => fast('press'),
      () => fast('release'),
    );
    await restartCount(app);
    // One wtype presses and releases: a virtual keyboard that goes away
    // lets go of its keys, so a second one could not be the one releasing.
    let tap = null;
    figures[`sway: F8 press (wtype, sway binding to ${SENDER}) → f8-start`] = await pressLatency(
      app,
      () => {
        tap = session.wtype('-P', 'F8', '-s', '100', '-p', 'F8');
      },
      () => tap,
    );
    await edit.close();
    figures[`sway: F8 release → text in the native editor (binding to ${SENDER})`] = await dictationLatency(
      fake,
      async () => {
        const e = await ctx.startNativeEditor();
        return { text: e.read, close: e.close };
      },
      async () => {
        // The release time: wtype's start plus the hold (its start-up, a few
        // milliseconds, makes the figure that much larger).
        const start = nodeNow();
        await session.wtype('-P', 'F8', '-s', String(HOLD_MS), '-p', 'F8');
        return start + HOLD_MS;
      },
    );
  } finally {
    await ctx.stop();
  }
}

// Xvfb + openbox, the same figures.
const x = await startDictationWorld({ spoken: SPOKEN });
try {
  const app = await x.launch(storeWithKey('gsk-bench-x11'));
  await listenStarts(app);
  const hotkey = async (action) => {
    const p = startProcess('hotkey', appBinary, ['--hotkey', 'dictation', action], {
      env: x.world.env,
    });
    const info = await p.exited;
    if (info.code !== 0) throw new Error(`--hotkey ${action}: ${p.err}`);
  };
  figures['Xvfb: corvane --hotkey press → f8-start'] = await pressLatency(
    app,
    () => hotkey('press'),
    () => hotkey('release'),
  );
  const fast = async (action) => {
    const p = startProcess('hotkey', hotkeyBinary, ['dictation', action], { env: x.world.env });
    const info = await p.exited;
    if (info.code !== 0) throw new Error(`corvane-hotkey ${action}: ${p.err}`);
  };
  await restartCount(app);
  figures['Xvfb: corvane-hotkey press → f8-start'] = await pressLatency(
    app,
    () => fast('press'),
    () => fast('release'),
  );
  figures['Xvfb: F8 release → text in the X11 editor'] = await dictationLatency(
    x.fake,
    async () => {
      const e = await startEditor(x.world);
      await e.focus();
      return { text: e.text, close: e.close };
    },
    async () => {
      const { up } = await holdKey(x.driver, 'F8', HOLD_MS);
      return up;
    },
  );
} finally {
  await x.world.teardown();
}

console.log(
  `Wayland (headless sway) beside Xvfb; fake providers answering at once; hold ${HOLD_MS} ms`,
);
for (const [name, values] of Object.entries(figures))
  console.log(`  ${name}:\n    ${summary(values)}`);
