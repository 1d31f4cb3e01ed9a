// Dictation latency of the real app under Xvfb + openbox + trayer, with the
// fake providers answering at once: the time from the XTest release of F8
// (after a hold, so the recording stops at once) to the text appearing in the
// test editor, over N dictations, split at the fake server's arrival of the
// upload and of the polish request. Page-side time stamps (the recorder's
// stop, each fetch, each host command) split the program's own share further.
// Then the app's CPU and memory over 60 s idle with the pill idle, host and
// web engine apart. Prints figures only.
//
//   node tests/system/bench/dictation-latency.mjs [--runs N] [--hold MS] [--idle S] [--custom]
//
// --custom: every job through a custom OpenAI-compatible server (the fake
// providers' compatible one, under a path prefix on its own port), its
// requests made by the main page's connector frame; the polish is streamed.
//
// Every time stamp is wall-clock milliseconds of this machine: the XTest
// driver's (release), the fake server's (request fully received), the page's
// (performance.timeOrigin + performance.now()) and this process's (the
// editor's mirror file changed, seen through inotify).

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
  pillStates,
} from '../lib/dictation-support.mjs';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '20' },
    warmup: { type: 'string', default: '2' },
    hold: { type: 'string', default: '700' },
    idle: { type: 'string', default: '60' },
    custom: { type: 'boolean', default: false },
  },
});
const CUSTOM = opts.custom;
const PREFIX = '/llm/v1';
const STT = CUSTOM ? `${PREFIX}/audio/transcriptions` : STT_PATH;
const CHAT = CUSTOM ? `${PREFIX}/chat/completions` : CHAT_PATH;
const RUNS = Number(opts.runs);
const WARMUP = Number(opts.warmup);
const HOLD_MS = Number(opts.hold);
const IDLE_S = Number(opts.idle);
const PASTED = 'Open VS Code now.';
const CLK_TCK = 100;
const PAGE_SIZE = 4096;

const nodeNow = () => performance.timeOrigin + performance.now();
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};

// Instruments the main page: host commands, fetches, the recorder's stop and
// the "f8-stop" event, each logged with its page time.
function instrument() {
  const log = [];
  window.__lat = log;
  const now = () => performance.timeOrigin + performance.now();
  // The bridge object is frozen; its commands are watched on the web
  // channel's transport instead (invokeMethod messages out, responses in).
  const transport = window.qt.webChannelTransport;
  const pending = new Map();
  const send = transport.send.bind(transport);
  transport.send = (data) => {
    try {
      const m = JSON.parse(data);
      if (m.type === 6 && Array.isArray(m.args) && typeof m.args[0] === 'string') {
        const e = { kind: 'cmd', what: m.args[0], start: now(), end: null };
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
        pending.delete(m.id);
      }
    } catch {
      // not ours to read
    }
    return onmessage.call(transport, message);
  };
  if (transport.send === send || transport.onmessage === onmessage)
    throw new Error('the web channel cannot be instrumented');
  // Wraps the fetch of `target` (this window, or the custom server's connector frame).
  window.__wrapFetch = (target) => {
    const fetch0 = target.fetch.bind(target);
    target.fetch = (input, init) => {
      const url = typeof input === 'string' ? input : input.url;
      const e = {
        kind: 'fetch',
        what: new URL(url).pathname,
        start: now(),
        end: null,
        body: null,
      };
      log.push(e);
      const p = fetch0(input, init);
      p.then(
        (res) => {
          e.end = now();
          // The body's arrival, without consuming the caller's copy.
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
  };
  window.__wrapFetch(window);
  const add = MediaRecorder.prototype.addEventListener;
  MediaRecorder.prototype.addEventListener = function (type, fn, o) {
    if (type === 'stop' || type === 'dataavailable')
      add.call(this, type, () => log.push({ kind: 'rec', what: type, start: now() }), o);
    return add.call(this, type, fn, o);
  };
  const stop = MediaRecorder.prototype.stop;
  MediaRecorder.prototype.stop = function () {
    log.push({ kind: 'rec', what: 'stop()', start: now() });
    return stop.call(this);
  };
  return window.__corvane.listen('f8-stop', () =>
    log.push({ kind: 'event', what: 'f8-stop', start: now() }),
  );
}

/** The process tree of `rootPid` from /proc: [{ pid, ppid, comm, ticks, rssPages }]. */
function tree(rootPid) {
  const all = [];
  for (const n of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    try {
      const text = fs.readFileSync(`/proc/${n}/stat`, 'utf8');
      const comm = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      all.push({
        pid: Number(n),
        ppid: Number(f[1]),
        comm,
        ticks: Number(f[11]) + Number(f[12]),
        rssPages: Number(f[21]),
      });
    } catch {
      // gone
    }
  }
  const out = [];
  const queue = all.filter((p) => p.pid === rootPid);
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...all.filter((c) => c.ppid === p.pid));
  }
  return out;
}

function pssKiB(pid) {
  try {
    return Number(
      /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0,
    );
  } catch {
    return 0;
  }
}

const ctx = await startDictationWorld(CUSTOM ? { fakeArgs: ['--compatible', PREFIX] } : {});
try {
  const { world, fake, driver } = ctx;
  const app = await ctx.launch(
    CUSTOM
      ? {
          settings: {
            onboardingDone: true,
            customBaseUrl: ctx.fp.compatible.base,
            customSttModel: 'whisper-local',
            customChatModel: 'llama-local',
            aiProvider: 'custom',
            sttProvider: 'custom',
            polishProvider: 'custom',
          },
        }
      : storeWithKey(),
  );
  const main = app.pages.main;
  await main.evaluate(instrument);
  if (CUSTOM) {
    await waitFor(
      () =>
        main.evaluate(
          () =>
            !!document.querySelector('iframe[src^="/custom-connector.html"]')?.contentWindow?.fetch,
        ),
      {
        what: 'the custom server connector',
      },
    );
    await main.evaluate(() =>
      window.__wrapFetch(
        document.querySelector('iframe[src^="/custom-connector.html"]').contentWindow,
      ),
    );
  }
  const apiOrigin = CUSTOM ? ctx.fp.compatible.origin : ctx.fp.origin;
  const editor = await startEditor(world);
  await editor.focus();

  // The engine's own view of each provider request (connection, send, wait).
  const cdp = await main.createCDPSession();
  let net = [];
  cdp.on('Network.requestWillBeSent', (e) => {
    if (e.request.url.startsWith(apiOrigin))
      net.push({
        id: e.requestId,
        method: e.request.method,
        path: new URL(e.request.url).pathname,
        type: e.type,
        timing: null,
      });
  });
  cdp.on('Network.responseReceived', (e) => {
    const r = net.find((n) => n.id === e.requestId);
    if (r) r.timing = e.response.timing ?? null;
  });
  await cdp.send('Network.enable');

  // The editor mirrors its text to a file on every change: note when it first holds n copies of the text.
  let textSeen = [];
  // (The directory is watched: the editor may replace the file rather than rewrite it.)
  const watcher = fs.watch(path.dirname(editor.file), (_, name) => {
    if (name !== path.basename(editor.file)) return;
    const at = nodeNow();
    let text;
    try {
      text = fs.readFileSync(editor.file, 'utf8');
    } catch {
      return;
    }
    const n = text.split(PASTED).length - 1;
    if (n > 0 && textSeen[n] === undefined) textSeen[n] = at;
  });

  const rows = [];
  for (let i = 1; i <= WARMUP + RUNS; i++) {
    await fake.reset();
    if (CUSTOM)
      await fake.script([
        { path: STT, json: { text: 'open vs code now' } },
        { path: CHAT, sse: [{ choices: [{ delta: { content: 'Open vs code now.' } }] }, '[DONE]'] },
      ]);
    else await fake.dictation('open vs code now', 'Open vs code now.');
    await recordTimed(app, 'pill', ['pill-state']);
    await main.evaluate(() => (window.__lat.length = 0));
    net = [];
    await driver.down('F8');
    await sleep(HOLD_MS);
    const up = await driver.up('F8');
    await waitFor(() => textSeen[i] !== undefined, {
      timeoutMs: 15000,
      intervalMs: 5,
      what: `text ${i} in the editor`,
    });
    await waitPillState(app, 'idle', { after: 1 });
    const states = await pillStates(app);
    if (!states.includes('processing')) throw new Error(`pill states ${states}`);
    const [upload] = await fake.on(STT);
    const [polish] = await fake.on(CHAT);
    const log = await main.evaluate(() => window.__lat.slice());
    const find = (kind, what, nth = 0) =>
      log.filter((e) => e.kind === kind && e.what === what)[nth];
    const sttFetch = find('fetch', STT);
    const chatFetch = find('fetch', CHAT);
    const write = log.find((e) => e.kind === 'cmd' && e.what === 'clipboard_write_text');
    const paste = find('cmd', 'simulate_paste');
    if (!write || !paste || !sttFetch || !chatFetch)
      throw new Error(`incomplete page log: ${JSON.stringify(log)}`);
    const t = (p) => net.find((n) => n.path === p && n.method === 'POST')?.timing;
    const netTiming = (p) => {
      const x = t(p);
      if (!x) return { connect: NaN, send: NaN, wait: NaN };
      return {
        connect: x.connectStart >= 0 ? x.connectEnd - x.connectStart : 0,
        send: x.sendEnd - x.sendStart,
        wait: x.receiveHeadersEnd - x.sendEnd,
        start: x.sendStart,
      };
    };
    const sttNet = netTiming(STT);
    const chatNet = netTiming(CHAT);
    // Host commands between the polish answer and the paste, in order.
    const between = log.filter(
      (e) => e.kind === 'cmd' && e.start >= chatFetch.end && e.start <= paste.start,
    );
    const row = {
      total: textSeen[i] - up,
      toUpload: upload.at - up,
      uploadToPolish: polish.at - upload.at,
      polishToText: textSeen[i] - polish.at,
      // Page-side split.
      keyToRecStop: find('rec', 'stop()').start - up,
      recFlush: find('rec', 'stop').start - find('rec', 'stop()').start,
      clipToFetch: sttFetch.start - find('rec', 'stop').start,
      fetchToServer: upload.at - sttFetch.start,
      sttAnswer: sttFetch.end - upload.at,
      sttToPolishFetch: chatFetch.start - sttFetch.end,
      polishFetchToServer: polish.at - chatFetch.start,
      polishAnswer: chatFetch.end - polish.at,
      polishToWrite: write.start - chatFetch.end,
      writeToPaste: paste.start - write.start,
      pasteCmd: paste.end - paste.start,
      pasteToText: textSeen[i] - paste.start,
      uploadBytes: uploadSize(upload),
      sttConnect: sttNet.connect,
      sttSend: sttNet.send,
      sttStartToSend: sttNet.start,
      sttWait: sttNet.wait,
      chatConnect: chatNet.connect,
      chatStartToSend: chatNet.start,
      chatWait: chatNet.wait,
      preflights: net.filter((n) => n.method === 'OPTIONS' || n.type === 'Preflight').length,
      between: between.map((e) => ({
        what: e.what,
        at: e.start - chatFetch.end,
        took: (e.end ?? NaN) - e.start,
      })),
    };
    if (i > WARMUP) rows.push(row);
    await sleep(400);
  }
  watcher.close();

  const f = (ms) => `${ms.toFixed(1)}`.padStart(7);
  const line = (label, key) => {
    const xs = rows.map((r) => r[key]);
    console.log(
      `  ${label.padEnd(58)} median ${f(quantile(xs, 0.5))} ms   p95 ${f(quantile(xs, 0.95))} ms`,
    );
  };
  console.log(
    `dictation latency: F8 released after a ${HOLD_MS} ms hold → text in the editor; ${rows.length} dictations (+${WARMUP} warm-up)`,
  );
  line('release → text in the editor', 'total');
  line('  release → upload received by the fake server', 'toUpload');
  line('  upload received → polish request received', 'uploadToPolish');
  line('  polish request received (answered at once) → text in editor', 'polishToText');
  console.log('page-side split:');
  line('  release (XTest) → MediaRecorder.stop() in the main page', 'keyToRecStop');
  line('  MediaRecorder.stop() → its "stop" event (last data)', 'recFlush');
  line('  "stop" event → transcription fetch()', 'clipToFetch');
  line('  fetch() → upload fully received by the server', 'fetchToServer');
  line('  server received upload → response headers in the page', 'sttAnswer');
  line('  transcription response → polish fetch()', 'sttToPolishFetch');
  line('  polish fetch() → received by the server', 'polishFetchToServer');
  line('  server received polish → response headers in the page', 'polishAnswer');
  line('  polish response → clipboard_write_text', 'polishToWrite');
  line('  clipboard_write_text → simulate_paste', 'writeToPaste');
  line('  simulate_paste command (until it answers)', 'pasteCmd');
  line('  simulate_paste sent → text in the editor file', 'pasteToText');
  console.log('network timing as the engine reports it (DevTools protocol):');
  line('  upload: engine request start → sending begins', 'sttStartToSend');
  line('  upload: new connection set-up', 'sttConnect');
  line('  upload: sending the request', 'sttSend');
  line('  upload: sent → response headers', 'sttWait');
  line('  polish: engine request start → sending begins', 'chatStartToSend');
  line('  polish: new connection set-up', 'chatConnect');
  line('  polish: sent → response headers', 'chatWait');
  console.log(`  preflight requests per dictation: ${rows.map((r) => r.preflights).join(' ')}`);
  console.log(
    'host commands from the polish response to the paste (last dictation; start after the response, duration):',
  );
  for (const c of rows.at(-1).between)
    console.log(`    ${c.what.padEnd(24)} +${c.at.toFixed(1)} ms  took ${c.took.toFixed(1)} ms`);
  console.log(
    `  upload size median ${quantile(
      rows.map((r) => r.uploadBytes),
      0.5,
    )} bytes`,
  );

  // Idle: the pill idle, nobody attached over the debugging protocol.
  await waitPillState(app, 'idle');
  await app.disconnect();
  await sleep(2000);
  const before = new Map(tree(app.pid).map((p) => [p.pid, p.ticks]));
  await sleep(IDLE_S * 1000);
  const procs = tree(app.pid);
  const group = (p) => (p.pid === app.pid ? 'host' : 'web engine');
  const sums = {};
  for (const p of procs) {
    const g = (sums[group(p)] ??= { n: 0, cpu: 0, rss: 0, pss: 0 });
    g.n += 1;
    g.cpu += (p.ticks - (before.get(p.pid) ?? 0)) / CLK_TCK;
    g.rss += (p.rssPages * PAGE_SIZE) / 2 ** 20;
    g.pss += pssKiB(p.pid) / 1024;
  }
  console.log(
    `idle after the dictations: ${IDLE_S} s with the pill idle (process tree of the app from /proc)`,
  );
  let total = { cpu: 0, rss: 0, pss: 0 };
  for (const [name, g] of Object.entries(sums)) {
    console.log(
      `  ${name.padEnd(11)} ${String(g.n).padStart(2)} process(es)  CPU ${g.cpu.toFixed(2)} s (${((100 * g.cpu) / IDLE_S).toFixed(2)} % of one core)  RSS ${g.rss.toFixed(1)} MiB  PSS ${g.pss.toFixed(1)} MiB`,
    );
    total = {
      cpu: total.cpu + g.cpu,
      rss: total.rss + g.rss,
      pss: total.pss + g.pss,
    };
  }
  console.log(
    `  ${'total'.padEnd(11)}               CPU ${total.cpu.toFixed(2)} s (${((100 * total.cpu) / IDLE_S).toFixed(2)} % of one core)  RSS ${total.rss.toFixed(1)} MiB  PSS ${total.pss.toFixed(1)} MiB`,
  );
} finally {
  await ctx.world.teardown();
}

function uploadSize(rec) {
  return rec.multipart?.find((p) => p.name === 'file')?.size ?? 0;
}
