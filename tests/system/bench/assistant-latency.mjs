// Assistant latency of the real app under Xvfb + openbox + trayer, with the
// fake providers answering at once. Prints figures only.
//
// 1. Over N questions: the XTest release of F9 (after a hold, so the
//    recording stops at once) → the first answer token painted in the
//    overlay page, split at the fake server's arrival of the upload and of
//    the chat request. The program's own share is the total less the time
//    the fake server spent answering.
// 2. One long answer (default 4,000 tokens with code, a table and math)
//    streamed at a steady pace: for every token, the time from the fake
//    server writing it to the first overlay frame that shows it, early and
//    late in the answer, and the backlog (tokens written but not shown yet).
//
//   node tests/system/bench/assistant-latency.mjs [--runs N] [--tokens N] [--pace MS] [--base BIN] [--cpus LIST]
//
// --base BIN: the same figures for another build (e.g. the main branch's)
// side by side, each in a world of its own, the two taking turns question
// by question. --tokens 0 leaves out the long answer.
//
// Every time stamp is wall-clock milliseconds of this machine: the XTest
// driver's (release), the fake server's (request received, chunk written)
// and the overlay page's (performance.timeOrigin + performance.now()).

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { holdKey, startDictationWorld } from '../lib/dictation-support.mjs';
import { appBinary } from '../lib/app.mjs';
import { CHAT_PATH, STT_PATH } from '../assistant-support.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' },
    warmup: { type: 'string', default: '2' },
    tokens: { type: 'string', default: '4000' },
    pace: { type: 'string', default: '5' },
    hold: { type: 'string', default: '700' },
    // The program to compare with, side by side in the same run (e.g. a
    // build of the main branch); none: this build alone.
    base: { type: 'string', default: process.env.CORVANE_BASE_BIN ?? '' },
    // CPUs each app may use (taskset's list, e.g. 0,1: a 2-core machine).
    cpus: { type: 'string', default: '' },
    // Extra engine switches for this build's side (trying a switch out).
    flags: { type: 'string', default: '' },
  },
});
const BASE = opts.base;
const WRAPPER = opts.cpus ? ['taskset', '-c', opts.cpus] : [];
// Extra engine switches for this build's side (trying a switch out).
const FLAGS = opts.flags ? opts.flags.split(' ') : [];
const RUNS = Number(opts.runs);
const WARMUP = Number(opts.warmup);
const TOKENS = Number(opts.tokens);
const PACE_MS = Number(opts.pace);
const HOLD_MS = Number(opts.hold);

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const ms = (v) => `${v.toFixed(1)} ms`;
const stats = (xs) =>
  `median ${ms(quantile(xs, 0.5))}, p95 ${ms(quantile(xs, 0.95))}, max ${ms(Math.max(...xs))}`;
const CLK_TCK = 100; // Linux USER_HZ

// CPU ticks of the app and every process under it, by process kind.
function cpuByKind(rootPid) {
  const all = [];
  for (const n of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    try {
      const text = fs.readFileSync(`/proc/${n}/stat`, 'utf8');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      const argv = fs.readFileSync(`/proc/${n}/cmdline`, 'utf8').split(/[\0 ]/);
      const kind = argv.find((a) => a.startsWith('--type='))?.slice(7) ?? 'host';
      all.push({
        pid: Number(n),
        ppid: Number(f[1]),
        ticks: Number(f[11]) + Number(f[12]),
        kind,
      });
    } catch {
      // gone meanwhile
    }
  }
  const out = {};
  const queue = all.filter((p) => p.pid === rootPid);
  while (queue.length) {
    const p = queue.shift();
    out[p.kind] = (out[p.kind] ?? 0) + p.ticks;
    queue.push(...all.filter((c) => c.ppid === p.pid));
  }
  return out;
}

const chunk = (content) => ({ choices: [{ index: 0, delta: { content } }] });

// Overlay page: the length of the answer shown at each frame after a token
// arrived, with the frame's time (the first frame to show a token paints it).
function instrumentOverlay() {
  const now = () => performance.timeOrigin + performance.now();
  // The bench clears frames and received before each question. work: for
  // each token, the time from its arrival to the answer's DOM updated (the
  // render and commit it caused; the page's own listener ran just before).
  const state = {
    frames: [],
    received: 0,
    armed: false,
    work: [],
    pending: [],
    // The first token's arrival in the page.
    arrived: null,
  };
  window.__paint = state;
  new MutationObserver(() => {
    const t = now();
    for (const at of state.pending.splice(0)) state.work.push(t - at);
  }).observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
  });
  window.__corvane.listen('append-token', (token) => {
    state.arrived ??= now();
    state.pending.push(now());
    state.received += token.length;
    if (state.armed) return;
    state.armed = true;
    requestAnimationFrame(() => {
      state.armed = false;
      state.frames.push([now(), state.received]);
    });
  });
}

// The answer of the long run: paragraphs, a code block, a table and math,
// cut into tokens of about four characters.
function longAnswer(tokens) {
  const parts = [];
  const unit = [
    'Here is a paragraph that explains the **idea** with `inline code` and $a^2+b^2=c^2$. ',
    '\n\n```ts\nfunction area(r: number): number {\n  return Math.PI * r * r;\n}\n```\n\n',
    '| Item | Cost | Note |\n|---|---|---|\n| one | 1 | first |\n| two | 2 | second |\n\n',
    '$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n',
    '- a point\n- another point with *emphasis*\n\n',
  ].join('');
  let text = '';
  while (parts.length < tokens) {
    if (text.length < 4) text += unit;
    parts.push(text.slice(0, 4));
    text = text.slice(4);
  }
  return parts;
}

const reset = () =>
  Object.assign(window.__paint, {
    frames: [],
    received: 0,
    work: [],
    pending: [],
    arrived: null,
  });

// One side of the comparison: its own world and the app built from `binary`.
async function startSide(label, binary) {
  const ctx = await startDictationWorld({ spoken: 'what is the plan' });
  try {
    const app = await ctx.launch(
      { settings: { groqApiKey: 'gsk-bench', onboardingDone: true } },
      { wrapper: WRAPPER, binary, chromiumFlags: binary === appBinary ? FLAGS : [] },
    );
    await app.pages.overlay.evaluate(instrumentOverlay);
    return { label, ctx, app, rows: [] };
  } catch (e) {
    await ctx.world.teardown();
    throw e;
  }
}

// Question `i` on one side: F9 release → the first token painted.
async function ask(side, i) {
  const { ctx, app } = side;
  const { fake } = ctx;
  await fake.reset();
  await fake.script([
    { path: STT_PATH, json: { text: `question ${i}` } },
    {
      path: CHAT_PATH,
      stamp: true,
      sse: [chunk('First'), chunk(' answer.'), '[DONE]'],
    },
  ]);
  await app.pages.overlay.evaluate(reset);
  const { up } = await holdKey(ctx.driver, 'F9', HOLD_MS);
  const painted = await waitFor(
    () => app.pages.overlay.evaluate(() => window.__paint.frames.find(([, n]) => n > 0)?.[0]),
    {
      timeoutMs: 20000,
      intervalMs: 20,
      what: `the first token painted (${side.label})`,
    },
  );
  const { arrived } = await app.pages.overlay.evaluate(() => window.__paint);
  const [stt] = await fake.on(STT_PATH);
  const [chat] = await fake.on(CHAT_PATH);
  // The fake's own time: answering the upload, and writing the first piece.
  const provider = stt.doneAt - stt.at + (chat.sent[0] - chat.at);
  await sleep(900); // the pill settles; the next turn starts from idle
  return {
    total: painted - up,
    own: painted - up - provider,
    upload: stt.at - up,
    toChat: chat.at - stt.doneAt,
    toPaint: painted - chat.sent[0],
    toArrive: arrived - chat.sent[0],
    arriveToPaint: painted - arrived,
  };
}

const sides = [];
try {
  if (BASE) sides.push(await startSide('before', BASE));
  sides.push(await startSide(BASE ? 'now' : 'this build', appBinary));

  // 1. Release → first token painted, the sides taking turns.
  for (let i = 0; i < WARMUP + RUNS; i++)
    for (const side of sides) {
      const row = await ask(side, i);
      if (i >= WARMUP) side.rows.push(row);
    }
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(
    `F9 release → first answer token painted in the overlay, ${RUNS} questions per side, taking turns; load average ${load}:`,
  );
  const line = (label, key) => {
    console.log(`  ${label}`);
    for (const side of sides)
      console.log(`    ${side.label.padEnd(11)} ${stats(side.rows.map((r) => r[key]))}`);
  };
  line('total', 'total');
  line('own share', 'own');
  line('release → upload', 'upload');
  line('transcript → chat request', 'toChat');
  line('first piece written → painted', 'toPaint');
  line('  first piece written → its event in the overlay page', 'toArrive');
  line('  event in the overlay page → painted (next frame)', 'arriveToPaint');

  // 2. A long answer at a steady pace, each side in turn.
  if (TOKENS > 0) for (const side of sides) await longRun(side);
} finally {
  for (const side of sides) await side.ctx.world.teardown();
}

async function longRun(side) {
  const { ctx, app } = side;
  const { fake } = ctx;
  const tokens = longAnswer(TOKENS);
  const sse = [];
  for (const t of tokens) sse.push(chunk(t), { delayMs: PACE_MS });
  sse.push('[DONE]');
  await fake.reset();
  await fake.script([
    { path: STT_PATH, json: { text: 'a long one' } },
    { path: CHAT_PATH, stamp: true, sse },
  ]);
  await app.pages.overlay.evaluate(reset);
  const total = tokens.join('').length;
  const cpuBefore = cpuByKind(app.pid);
  await holdKey(ctx.driver, 'F9', HOLD_MS);
  await waitFor(
    () => app.pages.overlay.evaluate((n) => window.__paint.frames.at(-1)?.[1] >= n, total),
    {
      timeoutMs: 30000 + TOKENS * PACE_MS * 4,
      intervalMs: 200,
      what: 'the whole answer painted',
    },
  );
  const cpuAfter = cpuByKind(app.pid);
  const { frames, work } = await app.pages.overlay.evaluate(() => window.__paint);
  const [chat] = await fake.on(CHAT_PATH);
  const sent = chat.sent.slice(0, tokens.length);
  // Token i is shown by the first frame whose length reaches its end.
  const latency = [];
  const backlog = [];
  let f = 0;
  let end = 0;
  tokens.forEach((t, i) => {
    end += t.length;
    while (f < frames.length && frames[f][1] < end) f++;
    latency.push(frames[f][0] - sent[i]);
  });
  // Backlog at each frame: tokens written by then but not shown.
  let w = 0;
  let shownEnd = 0;
  let shownTokens = 0;
  for (const [at, length] of frames) {
    while (w < sent.length && sent[w] <= at) w++;
    while (shownTokens < tokens.length && shownEnd + tokens[shownTokens].length <= length)
      shownEnd += tokens[shownTokens++].length;
    backlog.push(w - shownTokens);
  }
  const tenth = Math.floor(tokens.length / 10);
  const streamMs = sent.at(-1) - sent[0];
  console.log(
    `\n${side.label}: a ${tokens.length}-token answer (code, table, math) written every ${PACE_MS} ms (${(streamMs / 1000).toFixed(1)} s), token written → painted:`,
  );
  console.log(`  first 10%  ${stats(latency.slice(0, tenth))}`);
  console.log(`  last 10%   ${stats(latency.slice(-tenth))}`);
  console.log(`  all        ${stats(latency)}`);
  const workTenth = Math.floor(work.length / 10);
  console.log(`overlay work per token (arrival → answer updated in the page):`);
  console.log(`  first 10%  ${stats(work.slice(0, workTenth))}`);
  console.log(`  last 10%   ${stats(work.slice(-workTenth))}`);
  const cpu = Object.entries(cpuAfter)
    .map(([kind, t]) => [kind, ((t - (cpuBefore[kind] ?? 0)) * 1000) / CLK_TCK / tokens.length])
    .filter(([, v]) => v > 0)
    .map(([kind, v]) => `${kind} ${v.toFixed(2)} ms`);
  console.log(`CPU per token, whole turn (process kinds of the app): ${cpu.join(', ')}`);
  const third = Math.floor(backlog.length / 3);
  console.log(
    `  backlog (tokens written, not yet shown) per frame: first third median ${quantile(backlog.slice(0, third), 0.5)}, last third median ${quantile(backlog.slice(-third), 0.5)}, max ${Math.max(...backlog)}; ${frames.length} frames`,
  );
}
