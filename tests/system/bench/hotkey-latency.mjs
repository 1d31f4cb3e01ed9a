// Hotkey latency of the real app under Xvfb + openbox + trayer: the delay
// from an XTest press of F8 to the "f8-start" event reaching a listener in
// the main page (X server → key hook thread → pill raise → event relay →
// page). Each press is released before the next, and presses are further
// apart than the page's double-tap window, so each is a plain tap for the
// dictation flow. Prints figures only.
//
//   node tests/system/bench/hotkey-latency.mjs [--presses N] [--gap MS]
//
// The send time is taken by a long-lived XTest driver right before it sends
// the event, the arrival time by the page's listener (performance.timeOrigin
// + performance.now()); both are wall-clock milliseconds of this machine. The
// offset between the two clocks is measured and printed beside the figures.

import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';
import { startWorld, sleep, waitFor, withTimeout } from '../lib/index.mjs';
import { settleStartup, startXTestDriver } from '../lib/keys-support.mjs';

const { values: opts } = parseArgs({
  options: {
    presses: { type: 'string', default: '100' },
    gap: { type: 'string', default: '500' },
    warmup: { type: 'string', default: '5' },
  },
});
const PRESSES = Number(opts.presses);
const GAP_MS = Number(opts.gap);
const WARMUP = Number(opts.warmup);

const nodeNow = () => performance.timeOrigin + performance.now();
const quantile = (sorted, q) =>
  sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];

/**
 * Offset of `probe()`'s clock from this process's, from the round trip with
 * the smallest duration: { offset, bound } (the true offset is within ±bound).
 */
async function clockOffset(probe, rounds = 30) {
  let best = null;
  for (let i = 0; i < rounds; i++) {
    const t0 = nodeNow();
    const remote = await probe();
    const t1 = nodeNow();
    if (!best || t1 - t0 < best.rtt) best = { rtt: t1 - t0, offset: remote - (t0 + t1) / 2 };
  }
  return { offset: best.offset, bound: best.rtt / 2 };
}

const world = await startWorld({ tray: true });
try {
  const app = await world.launchApp();
  await settleStartup(app);
  const main = app.pages.main;
  const driver = await startXTestDriver(world);

  await main.evaluate(async () => {
    window.__bench = { starts: [], stops: 0, wake: null };
    await window.__corvane.listen('f8-start', () => {
      window.__bench.starts.push(performance.timeOrigin + performance.now());
      window.__bench.wake?.();
    });
    await window.__corvane.listen('f8-stop', () => {
      window.__bench.stops += 1;
    });
  });
  /** The arrival time of the n-th "f8-start" (0-based), waiting for it if needed. */
  const arrival = (n) =>
    main.evaluate(
      (i) =>
        window.__bench.starts.length > i
          ? window.__bench.starts[i]
          : new Promise((resolve) => {
              window.__bench.wake = () => {
                if (window.__bench.starts.length > i) resolve(window.__bench.starts[i]);
              };
            }),
      n,
    );

  const page = await clockOffset(() =>
    main.evaluate(() => performance.timeOrigin + performance.now()),
  );
  const drv = await clockOffset(() => driver.now());

  const delays = [];
  for (let i = 0; i < WARMUP + PRESSES; i++) {
    const sentAt = await driver.down('F8');
    const arrivedAt = await withTimeout(arrival(i), 10000, `f8-start of press ${i + 1}`);
    await driver.up('F8');
    await waitFor(() => main.evaluate((n) => window.__bench.stops >= n, i + 1), {
      timeoutMs: 10000,
      intervalMs: 5,
      what: `f8-stop ${i + 1}`,
    });
    if (i >= WARMUP) delays.push(arrivedAt - sentAt);
    await sleep(GAP_MS);
  }

  const sorted = [...delays].sort((a, b) => a - b);
  const mean = delays.reduce((a, b) => a + b, 0) / delays.length;
  const f = (ms) => `${ms.toFixed(2)} ms`;
  const pageVsDriver = page.offset - drv.offset;
  console.log(
    `hotkey latency: XTest press of F8 → "f8-start" in the main page, ${delays.length} presses (+${WARMUP} warm-up), ${GAP_MS} ms apart`,
  );
  console.log(
    `  median ${f(quantile(sorted, 0.5))}   p95 ${f(quantile(sorted, 0.95))}   max ${f(sorted.at(-1))}   min ${f(sorted[0])}   mean ${f(mean)}`,
  );
  console.log(
    `  clock offset page − driver: ${pageVsDriver.toFixed(3)} ms (± ${(page.bound + drv.bound).toFixed(3)} ms); figures are not corrected for it`,
  );
} finally {
  await world.teardown();
}
