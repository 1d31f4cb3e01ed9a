// Transform latency of the real app under Xvfb + openbox + trayer, with the
// fake providers answering at once: the time from the XTest press of F10 to
// the selection captured, and from the release (after a hold, so the 380 ms
// minimum has passed) to the rewrite in the test editor, over N transforms.
// The release → result time is split into the fixed waits the flow
// prescribes, the provider time (each request from fetch() to its answer:
// the transcription's response, the rewrite's last streamed byte) and the
// program's own share (the rest). Prints figures only.
//
//   node tests/system/bench/transform-latency.mjs [--runs N] [--hold MS]
//
// Every time stamp is wall-clock milliseconds of this machine: the XTest
// driver's (press, release), the page's (performance.timeOrigin +
// performance.now()) and this process's (the editor's mirror file changed).

import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';
import { sleep, waitFor } from '../lib/index.mjs';
import { startEditor } from '../lib/keys-support.mjs';
import {
  CHAT_PATH,
  STT_PATH,
  recordTimed,
  startDictationWorld,
  storeWithKey,
  waitPillState,
} from '../lib/dictation-support.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' },
    warmup: { type: 'string', default: '2' },
    hold: { type: 'string', default: '1000' },
  },
});
const RUNS = Number(opts.runs);
const WARMUP = Number(opts.warmup);
const HOLD_MS = Number(opts.hold);
const MIN_RECORDING_MS = 380;

const nodeNow = () => performance.timeOrigin + performance.now();
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const version = (i) => `Version ${i}: please send the quarterly report by Friday.`;

// Instruments the main page: host commands (with the answer of each
// clipboard read) and fetches (call, headers, end of body), each with its
// page time.
function instrument() {
  const log = [];
  window.__lat = log;
  const now = () => performance.timeOrigin + performance.now();
  const transport = window.qt.webChannelTransport;
  const pending = new Map();
  const send = transport.send.bind(transport);
  transport.send = (data) => {
    try {
      const m = JSON.parse(data);
      if (m.type === 6 && Array.isArray(m.args) && typeof m.args[0] === 'string') {
        const e = { kind: 'cmd', what: m.args[0], start: now(), end: null, answer: null };
        log.push(e);
        pending.set(m.id, e);
      }
    } catch {
      // not ours to read
    }
    return send(data);
  };
  const onmessage = transport.onmessage;
  transport.onmessage = (message) => {
    try {
      const m = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
      const e = m && m.type === 10 ? pending.get(m.id) : undefined;
      if (e) {
        e.end = now();
        e.answer = typeof m.data === 'string' ? (JSON.parse(m.data).ok ?? null) : null;
        pending.delete(m.id);
      }
    } catch {
      // not ours to read
    }
    return onmessage.call(transport, message);
  };
  const fetch0 = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    const e = { kind: 'fetch', what: new URL(url).pathname, start: now(), end: null, body: null };
    log.push(e);
    const p = fetch0(input, init);
    p.then(
      (res) => {
        e.end = now();
        res
          .clone()
          .text()
          .then(() => (e.body = now()))
          .catch(() => undefined);
      },
      () => (e.end = now()),
    );
    return p;
  };
  return window.__corvane.listen('transform-stop', () =>
    log.push({ kind: 'event', what: 'transform-stop', start: now() }),
  );
}

const ctx = await startDictationWorld({ spoken: 'make this more formal' });
try {
  const { world, fake, driver } = ctx;
  const app = await ctx.launch(storeWithKey());
  const main = app.pages.main;
  await main.evaluate(instrument);
  const editor = await startEditor(world, { text: version(0), selectAll: true });
  await editor.focus();

  // When the editor's mirror file first holds each version.
  const seen = new Map();
  const watcher = editor.watch((text, at) => {
    if (!seen.has(text)) seen.set(text, at);
  });

  // When the editor receives each Ctrl+V (its key log grows by a "press V").
  const vAt = [];
  const keyFile = `${editor.file}.keys`;
  const keyWatcher = fs.watch(path.dirname(keyFile), (_, name) => {
    if (name !== path.basename(keyFile)) return;
    const at = nodeNow();
    const n = editor.keys().filter((k) => k === 'press V').length;
    while (vAt.length < n) vAt.push(at);
  });

  const rows = [];
  for (let i = 1; i <= WARMUP + RUNS; i++) {
    const selected = version(i - 1);
    const result = version(i);
    await fake.reset();
    await fake.script([
      { path: STT_PATH, json: { text: 'make this more formal' } },
      { path: CHAT_PATH, sse: [{ choices: [{ delta: { content: result } }] }, '[DONE]'] },
    ]);
    if (i > 1) await world.x.key('ctrl+a'); // select the previous result
    await recordTimed(app, 'pill', ['pill-state']);
    await main.evaluate(() => (window.__lat.length = 0));
    const down = await driver.down('F10');
    await sleep(HOLD_MS);
    const up = await driver.up('F10');
    await waitFor(() => seen.has(result), {
      timeoutMs: 15000,
      intervalMs: 5,
      what: `version ${i} in the editor`,
    });
    await waitPillState(app, 'idle', { after: 1, timeoutMs: 15000 });
    const log = await main.evaluate(() => window.__lat.slice());
    const cmd = (what, pred = () => true) =>
      log.find((e) => e.kind === 'cmd' && e.what === what && pred(e));
    const copy = cmd('simulate_copy');
    const reads = log.filter(
      (e) => e.kind === 'cmd' && e.what === 'clipboard_read_text' && e.start > copy.start,
    );
    const firstRead = reads.find((e) => e.answer === selected);
    const captured = reads.filter((e) => e.answer === selected)[1] ?? firstRead;
    const stt = log.find((e) => e.kind === 'fetch' && e.what === STT_PATH);
    const chat = log.find((e) => e.kind === 'fetch' && e.what === CHAT_PATH);
    const paste = cmd('simulate_paste');
    if (!copy || !firstRead || !stt || !chat || !paste || !stt.body || !chat.body)
      throw new Error(`incomplete page log: ${JSON.stringify(log)}`);
    const total = seen.get(result) - up;
    const fixed = Math.max(0, MIN_RECORDING_MS - (up - down));
    // The transcription answer is one small JSON body: its headers mark its
    // end well enough (the copy read here finishes after the app's own read).
    const provider = stt.end - stt.start + (chat.body - chat.start);
    const row = {
      pressToCopy: copy.start - down,
      pressToSelection: firstRead.end - down,
      pressToCaptured: captured.end - down,
      total,
      fixed,
      provider,
      own: total - fixed - provider,
      releaseToStt: stt.start - up,
      stt: stt.end - stt.start,
      sttToChat: chat.start - stt.end,
      chat: chat.body - chat.start,
      chatToPaste: paste.start - chat.body,
      pasteToText: seen.get(result) - paste.start,
      pasteToKey: vAt[i - 1] - paste.start,
    };
    if (i > WARMUP) rows.push(row);
    await sleep(300);
  }
  watcher.close();
  keyWatcher.close();

  const f = (ms) => `${ms.toFixed(1)}`.padStart(7);
  const line = (label, key) => {
    const xs = rows.map((r) => r[key]);
    console.log(
      `  ${label.padEnd(56)} median ${f(quantile(xs, 0.5))} ms   p95 ${f(quantile(xs, 0.95))} ms`,
    );
  };
  console.log(
    `transform latency: F10 held ${HOLD_MS} ms over a selection in the test editor; ${rows.length} transforms (+${WARMUP} warm-up)`,
  );
  console.log('while the key is held:');
  line('press → simulate_copy sent (after the foreground probe)', 'pressToCopy');
  line('press → first clipboard read holding the selection', 'pressToSelection');
  line('press → selection captured (the same text read twice)', 'pressToCaptured');
  console.log('after the release:');
  line('release → result in the editor', 'total');
  line('  fixed waits (the 380 ms minimum left after the hold)', 'fixed');
  line('  provider time (both requests, fetch() → answer)', 'provider');
  line("  the program's own share (the rest)", 'own');
  console.log('in order:');
  line('  release → transcription fetch()', 'releaseToStt');
  line('  transcription request (until its response)', 'stt');
  line('  transcription response → rewrite fetch()', 'sttToChat');
  line('  rewrite request (streamed)', 'chat');
  line('  rewrite answer → simulate_paste', 'chatToPaste');
  line('  simulate_paste → text in the editor file', 'pasteToText');
  line('    simulate_paste → the editor receives Ctrl+V', 'pasteToKey');
} finally {
  await ctx.world.teardown();
}
