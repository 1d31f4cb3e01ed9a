// Press → listening: the time from the XTest press of F8 to the first audio
// the main page's microphone delivers, in the real app under Xvfb with the
// fake microphone, split where the time goes: the hotkey event reaching the
// page, the microphone asked for and opened (getUserMedia), the recorder
// started and its "start" event, and the first audio frame of the opened
// track (read from a clone of it, so the recorder's own track is untouched).
// Warm presses follow each other a few seconds apart; cold presses each come
// after a long idle gap. Prints figures only.
//
//   node tests/system/bench/press-to-listening.mjs [--warm N] [--cold N] [--gap S] [--hold MS]
//
// Every time stamp is wall-clock milliseconds of this machine: the XTest
// driver's (press) and the page's (performance.timeOrigin + performance.now()).

import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { startDictationWorld, storeWithKey } from '../lib/dictation-support.mjs';

const { values: opts } = parseArgs({
  options: {
    warm: { type: 'string', default: '20' },
    cold: { type: 'string', default: '3' },
    gap: { type: 'string', default: '60' },
    hold: { type: 'string', default: '700' },
  },
});
const WARM = Number(opts.warm);
const COLD = Number(opts.cold);
const GAP_S = Number(opts.gap);
const HOLD_MS = Number(opts.hold);

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};

// Instruments the main page: the hotkey event, getUserMedia, the recorder's
// start and the first frame of each opened microphone track.
function instrument() {
  const marks = [];
  window.__listen = marks;
  const now = () => performance.timeOrigin + performance.now();
  const mark = (what) => marks.push({ what, at: now() });
  const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    mark('getUserMedia()');
    const stream = await gum(constraints);
    mark('microphone open');
    const track = stream.getAudioTracks()[0];
    // Chromium's track processor hands over the audio frames as they come.
    if (track && typeof MediaStreamTrackProcessor === 'function') {
      const copy = track.clone();
      const reader = new MediaStreamTrackProcessor({ track: copy }).readable.getReader();
      reader
        .read()
        .then(({ value }) => {
          mark('first frame');
          value?.close?.();
        })
        .catch(() => undefined)
        .finally(() => {
          reader.cancel().catch(() => undefined);
          copy.stop();
        });
    }
    return stream;
  };
  const start = MediaRecorder.prototype.start;
  MediaRecorder.prototype.start = function (...args) {
    mark('recorder start()');
    this.addEventListener('start', () => mark('recorder started'), { once: true });
    return start.apply(this, args);
  };
  window.__corvane.listen('f8-start', () => mark('f8-start event'));
  return typeof MediaStreamTrackProcessor === 'function';
}

// In the order of the page's own events; the hotkey event is stamped by a
// listener added after the engine's, so it comes out just after the
// engine's getUserMedia call. The recorder captures from its start() on.
const STEPS = [
  'f8-start event',
  'getUserMedia()',
  'microphone open',
  'recorder start()',
  'recorder started',
  'first frame',
];

const ctx = await startDictationWorld();
try {
  const { driver } = ctx;
  const app = await ctx.launch(storeWithKey());
  const main = app.pages.main;
  const frames = await main.evaluate(instrument);
  if (!frames) console.log('(no track processor in this engine: "first frame" is not measured)');

  const press = async () => {
    await main.evaluate(() => (window.__listen.length = 0));
    const down = await driver.down('F8');
    await sleep(HOLD_MS);
    await driver.up('F8');
    await waitFor(
      async () =>
        (await main.evaluate(() => window.__listen.map((m) => m.what))).includes(
          frames ? 'first frame' : 'recorder started',
        ),
      { timeoutMs: 10000, what: 'the recording to start' },
    );
    const marks = await main.evaluate(() => window.__listen);
    const row = {};
    for (const m of marks) row[m.what] ??= m.at - down;
    return row;
  };

  const report = (label, rows) => {
    console.log(`\n${label}: ${rows.length} presses, ms after the XTest press (median / p95)`);
    for (const step of STEPS) {
      const xs = rows.map((r) => r[step]).filter((v) => v !== undefined);
      if (!xs.length) continue;
      console.log(
        `  ${step.padEnd(18)} ${quantile(xs, 0.5).toFixed(1).padStart(7)} / ${quantile(xs, 0.95)
          .toFixed(1)
          .padStart(7)}`,
      );
    }
  };

  await press(); // the first press after the start-up is neither warm nor cold
  await sleep(3000);
  const warm = [];
  for (let i = 0; i < WARM; i++) {
    warm.push(await press());
    await sleep(3000);
  }
  report('warm', warm);

  const cold = [];
  for (let i = 0; i < COLD; i++) {
    await sleep(GAP_S * 1000);
    cold.push(await press());
  }
  if (cold.length) report(`cold (after ${GAP_S} s idle)`, cold);
} finally {
  await ctx.world.teardown();
}
