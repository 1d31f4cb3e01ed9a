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
//   node tests/system/bench/assistant-latency.mjs [--runs N] [--tokens N] [--pace MS]
//
// Every time stamp is wall-clock milliseconds of this machine: the XTest
// driver's (release), the fake server's (request received, chunk written)
// and the overlay page's (performance.timeOrigin + performance.now()).

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { holdKey, startDictationWorld } from '../lib/dictation-support.mjs';
import { CHAT_PATH, STT_PATH } from '../assistant-support.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' },
    warmup: { type: 'string', default: '2' },
    tokens: { type: 'string', default: '4000' },
    pace: { type: 'string', default: '5' },
    hold: { type: 'string', default: '700' },
  },
});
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

const ctx = await startDictationWorld({ spoken: 'what is the plan' });
try {
  const { fake } = ctx;
  const app = await ctx.launch({
    settings: { groqApiKey: 'gsk-bench', onboardingDone: true },
  });
  await app.pages.overlay.evaluate(instrumentOverlay);

  // 1. Release → first token painted.
  const rows = [];
  for (let i = 0; i < WARMUP + RUNS; i++) {
    await fake.reset();
    await fake.script([
      { path: STT_PATH, json: { text: `question ${i}` } },
      {
        path: CHAT_PATH,
        stamp: true,
        sse: [chunk('First'), chunk(' answer.'), '[DONE]'],
      },
    ]);
    await app.pages.overlay.evaluate(() =>
      Object.assign(window.__paint, {
        frames: [],
        received: 0,
        work: [],
        pending: [],
      }),
    );
    const { up } = await holdKey(ctx.driver, 'F9', HOLD_MS);
    const painted = await waitFor(
      () => app.pages.overlay.evaluate(() => window.__paint.frames.find(([, n]) => n > 0)?.[0]),
      { timeoutMs: 20000, intervalMs: 20, what: 'the first token painted' },
    );
    const [stt] = await fake.on(STT_PATH);
    const [chat] = await fake.on(CHAT_PATH);
    // The fake's own time: answering the upload, and writing the first piece.
    const provider = stt.doneAt - stt.at + (chat.sent[0] - chat.at);
    if (i >= WARMUP) {
      rows.push({
        total: painted - up,
        own: painted - up - provider,
        upload: stt.at - up,
        toChat: chat.at - stt.doneAt,
        toPaint: painted - chat.sent[0],
      });
    }
    await sleep(900); // the pill settles; the next turn starts from idle
  }
  console.log(`F9 release → first answer token painted in the overlay, ${RUNS} questions:`);
  console.log(`  total             ${stats(rows.map((r) => r.total))}`);
  console.log(`  own share         ${stats(rows.map((r) => r.own))}`);
  console.log(`  release → upload  ${stats(rows.map((r) => r.upload))}`);
  console.log(`  transcript → chat request  ${stats(rows.map((r) => r.toChat))}`);
  console.log(`  first piece written → painted  ${stats(rows.map((r) => r.toPaint))}`);

  // 2. A long answer at a steady pace.
  const tokens = longAnswer(TOKENS);
  const sse = [];
  for (const t of tokens) sse.push(chunk(t), { delayMs: PACE_MS });
  sse.push('[DONE]');
  await fake.reset();
  await fake.script([
    { path: STT_PATH, json: { text: 'a long one' } },
    { path: CHAT_PATH, stamp: true, sse },
  ]);
  await app.pages.overlay.evaluate(() =>
    Object.assign(window.__paint, {
      frames: [],
      received: 0,
      work: [],
      pending: [],
    }),
  );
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
    `\nA ${tokens.length}-token answer (code, table, math) written every ${PACE_MS} ms (${(streamMs / 1000).toFixed(1)} s), token written → painted:`,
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
} finally {
  await ctx.world.teardown();
}
