// Dictation latency of the real app under Xvfb + openbox + trayer, with the
// fake providers answering at once: the time from the XTest release of F8
// (after a hold, so the recording stops at once) to the text appearing in the
// test editor, over N dictations, split at the fake server's arrival of the
// upload and of the polish request. Page-side time stamps (the recorder's
// stop, each fetch, each host command) split the program's own share further.
// Then the app's CPU and memory over 60 s idle with the pill idle, host and
// web engine apart. Prints figures only.
//
//   node tests/system/bench/dictation-latency.mjs [--runs N] [--hold MS] [--idle S] [--custom] [--base BIN] [--cpus LIST]
//
// --base BIN: the same figures for another build of the program (e.g. the
// main branch's) side by side, each in a world of its own, the two taking
// turns dictation by dictation so that the machine's load falls on both; the
// idle figures follow 20 dictations and one F9 answer on each.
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
import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { startEditor } from '../lib/keys-support.mjs';
import { appBinary } from '../lib/app.mjs';
import {
  CHAT_PATH,
  STT_PATH,
  holdKey,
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
    // The program to compare with, side by side in the same run (e.g. a
    // build of the main branch); none: this build alone.
    base: { type: 'string', default: process.env.CORVANE_BASE_BIN ?? '' },
    // CPUs each app may use (taskset's list, e.g. 0,1: a 2-core machine).
    cpus: { type: 'string', default: '' },
  },
});
const BASE = opts.base;
const WRAPPER = opts.cpus ? ['taskset', '-c', opts.cpus] : [];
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

/** The PSS figures of smaps_rollup, in MiB. */
function smaps(pid) {
  const out = { Pss: 0, Pss_Anon: 0, Pss_File: 0, Pss_Shmem: 0 };
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    for (const key of Object.keys(out))
      out[key] = Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) / 1024;
  } catch {
    // gone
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

// One side of the comparison: its own world (display, fake providers,
// editor) and the app built from `binary`, instrumented.
async function startSide(label, binary) {
  const ctx = await startDictationWorld(CUSTOM ? { fakeArgs: ['--compatible', PREFIX] } : {});
  try {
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
      { wrapper: WRAPPER, binary },
    );
    const main = app.pages.main;
    await main.evaluate(instrument);
    if (CUSTOM) {
      await waitFor(
        () =>
          main.evaluate(
            () =>
              !!document.querySelector('iframe[src^="/custom-connector.html"]')?.contentWindow
                ?.fetch,
          ),
        { what: 'the custom server connector' },
      );
      await main.evaluate(() =>
        window.__wrapFetch(
          document.querySelector('iframe[src^="/custom-connector.html"]').contentWindow,
        ),
      );
    }
    const apiOrigin = CUSTOM ? ctx.fp.compatible.origin : ctx.fp.origin;
    const editor = await startEditor(ctx.world);
    await editor.focus();
    const side = {
      label,
      binary,
      ctx,
      app,
      main,
      editor,
      net: [],
      textSeen: [],
      rows: [],
    };
    // The engine's own view of each provider request (connection, send, wait).
    const cdp = await main.createCDPSession();
    cdp.on('Network.requestWillBeSent', (e) => {
      if (e.request.url.startsWith(apiOrigin))
        side.net.push({
          id: e.requestId,
          method: e.request.method,
          path: new URL(e.request.url).pathname,
          type: e.type,
          timing: null,
        });
    });
    cdp.on('Network.responseReceived', (e) => {
      const r = side.net.find((n) => n.id === e.requestId);
      if (r) r.timing = e.response.timing ?? null;
    });
    await cdp.send('Network.enable');
    // The editor mirrors its text to a file on every change: note when it
    // first holds n copies of the text.
    side.watcher = editor.watch((text, at) => {
      const n = text.split(PASTED).length - 1;
      if (n > 0 && side.textSeen[n] === undefined) side.textSeen[n] = at;
    });
    return side;
  } catch (e) {
    await ctx.world.teardown();
    throw e;
  }
}

// Dictation `i` (1-based) on one side; its row of figures.
async function dictate(side, i) {
  const { ctx, app, main } = side;
  const { fake, driver } = ctx;
  await fake.reset();
  if (CUSTOM)
    await fake.script([
      { path: STT, json: { text: 'open vs code now' } },
      {
        path: CHAT,
        sse: [{ choices: [{ delta: { content: 'Open vs code now.' } }] }, '[DONE]'],
      },
    ]);
  else await fake.dictation('open vs code now', 'Open vs code now.');
  await recordTimed(app, 'pill', ['pill-state']);
  await main.evaluate(() => (window.__lat.length = 0));
  side.net = [];
  await driver.down('F8');
  await sleep(HOLD_MS);
  const up = await driver.up('F8');
  await waitFor(() => side.textSeen[i] !== undefined, {
    timeoutMs: 15000,
    intervalMs: 5,
    what: `text ${i} in the editor (${side.label})`,
  });
  await waitPillState(app, 'idle', { after: 1 });
  const states = await pillStates(app);
  if (!states.includes('processing')) throw new Error(`pill states ${states}`);
  const [upload] = await fake.on(STT);
  const [polish] = await fake.on(CHAT);
  const log = await main.evaluate(() => window.__lat.slice());
  const find = (kind, what, nth = 0) => log.filter((e) => e.kind === kind && e.what === what)[nth];
  const sttFetch = find('fetch', STT);
  const chatFetch = find('fetch', CHAT);
  // The paste: one command that writes the clipboard and sends the
  // shortcut, or the write and the shortcut as two.
  // The clipboard put back after the paste is a later write: not this one.
  const paste = find('cmd', 'paste_text') ?? find('cmd', 'simulate_paste');
  const write =
    log.find(
      (e) => e.kind === 'cmd' && e.what === 'clipboard_write_text' && e.start <= paste?.start,
    ) ?? paste;
  if (!write || !paste || !sttFetch || !chatFetch)
    throw new Error(`incomplete page log: ${JSON.stringify(log)}`);
  const t = (p) => side.net.find((n) => n.path === p && n.method === 'POST')?.timing;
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
  const textAt = side.textSeen[i];
  return {
    total: textAt - up,
    // The providers answer at once; what they take is the time from a
    // request's arrival to its answer in the page less nothing: the program's
    // share is the total less the fake server's own time (upload received →
    // answered, polish received → answered).
    own:
      textAt -
      up -
      ((upload.doneAt ?? upload.at) - upload.at) -
      ((polish.doneAt ?? polish.at) - polish.at),
    toUpload: upload.at - up,
    uploadToPolish: polish.at - upload.at,
    polishToText: textAt - polish.at,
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
    pasteToText: textAt - paste.start,
    uploadBytes: uploadSize(upload),
    sttConnect: sttNet.connect,
    sttSend: sttNet.send,
    sttStartToSend: sttNet.start,
    sttWait: sttNet.wait,
    chatConnect: chatNet.connect,
    chatStartToSend: chatNet.start,
    chatWait: chatNet.wait,
    preflights: side.net.filter((n) => n.method === 'OPTIONS' || n.type === 'Preflight').length,
    between: between.map((e) => ({
      what: e.what,
      at: e.start - chatFetch.end,
      took: (e.end ?? NaN) - e.start,
    })),
  };
}

// One F9 question answered in the overlay, then the overlay closed: the
// idle figures follow real use of both features.
async function answerOnce(side) {
  const { ctx, app } = side;
  await ctx.fake.reset();
  await ctx.fake.script([
    { path: STT_PATH, json: { text: 'what is the plan' } },
    {
      path: CHAT_PATH,
      sse: [
        {
          choices: [{ index: 0, delta: { content: 'The plan is **simple**.' } }],
        },
        '[DONE]',
      ],
    },
  ]);
  await recordTimed(app, 'pill', ['pill-state']);
  await holdKey(ctx.driver, 'F9', HOLD_MS);
  await waitFor(
    () => app.pages.overlay.evaluate(() => document.body.innerText.includes('simple')),
    { timeoutMs: 15000, what: `the answer in the overlay (${side.label})` },
  );
  await waitPillState(app, 'idle', { after: 1 });
  await app.invoke('overlay', 'hide_overlay', {});
}

// The app of `side` idle after use: one answer, the pill idle, nobody
// attached over the debugging protocol; its process tree's CPU over IDLE_S
// seconds and its memory at the end, host and web engine apart.
async function idleAfterUse(side) {
  await answerOnce(side);
  await waitPillState(side.app, 'idle');
  await side.app.disconnect();
  await sleep(2000);
  const before = new Map(tree(side.app.pid).map((p) => [p.pid, p.ticks]));
  await sleep(IDLE_S * 1000);
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  const procs = tree(side.app.pid);
  const sums = {};
  const out = [`  ${side.label} (load average ${load}):`];
  for (const p of procs) {
    const g = (sums[p.pid === side.app.pid ? 'host' : 'web engine'] ??= {
      n: 0,
      cpu: 0,
      rss: 0,
      pss: 0,
    });
    g.n += 1;
    g.cpu += (p.ticks - (before.get(p.pid) ?? 0)) / CLK_TCK;
    g.rss += (p.rssPages * PAGE_SIZE) / 2 ** 20;
    g.pss += pssKiB(p.pid) / 1024;
  }
  const total = { cpu: 0, rss: 0, pss: 0 };
  const row = (name, n, g) =>
    `    ${name.padEnd(11)} ${n.padStart(2)} ${n ? 'process(es)' : '           '}  CPU ${g.cpu.toFixed(2)} s (${((100 * g.cpu) / IDLE_S).toFixed(2)} % of one core)  RSS ${g.rss.toFixed(1)} MiB  PSS ${g.pss.toFixed(1)} MiB`;
  for (const [name, g] of Object.entries(sums)) {
    out.push(row(name, String(g.n), g));
    for (const k of Object.keys(total)) total[k] += g[k];
  }
  out.push(row('total', '', total));
  for (const p of procs) {
    // The engine's helpers rewrite their command line, separated by spaces.
    const kind =
      fs
        .readFileSync(`/proc/${p.pid}/cmdline`, 'utf8')
        .split(/[\0 ]/)
        .find((a) => a.startsWith('--type='))
        ?.slice(7) ?? 'host';
    const m = smaps(p.pid);
    out.push(
      `      ${kind.padEnd(10)} PSS ${m.Pss.toFixed(1)} MiB: anonymous ${m.Pss_Anon.toFixed(1)}, files ${m.Pss_File.toFixed(1)}, shared memory ${m.Pss_Shmem.toFixed(1)}`,
    );
  }
  // Library pages count in every process that maps them, other programs'
  // too: the same engine in other programs on this machine lowers the
  // share of each. The anonymous part is the app's own.
  const others = fs
    .readdirSync('/proc')
    .filter((n) => /^\d+$/.test(n) && !procs.some((p) => String(p.pid) === n))
    .filter((n) => {
      try {
        return /QtWebEngine|corvane/.test(fs.readFileSync(`/proc/${n}/comm`, 'utf8'));
      } catch {
        return false;
      }
    }).length;
  out.push(
    `    anonymous memory of the app: ${procs.reduce((a, p) => a + smaps(p.pid).Pss_Anon, 0).toFixed(1)} MiB; ${others} other processes of the web engine on this machine`,
  );
  return out.join('\n');
}

const sides = [];
try {
  if (BASE) sides.push(await startSide('before', BASE));
  sides.push(await startSide(BASE ? 'now' : 'this build', appBinary));
  // The sides take turns, one dictation each, so the machine's load falls
  // on both alike.
  for (let i = 1; i <= WARMUP + RUNS; i++) {
    for (const side of sides) {
      const row = await dictate(side, i);
      if (i > WARMUP) side.rows.push(row);
      await sleep(200);
    }
  }
  for (const side of sides) side.watcher.close();
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

  const f = (ms) => `${ms.toFixed(1)}`.padStart(7);
  const line = (label, key) => {
    const cells = sides.map((side) => {
      const xs = side.rows.map((r) => r[key]);
      return `${f(quantile(xs, 0.5))} ${f(quantile(xs, 0.95))}`;
    });
    console.log(`  ${label.padEnd(62)} ${cells.join('   ')}`);
  };
  console.log(
    `dictation latency: F8 released after a ${HOLD_MS} ms hold → text in the editor; ${RUNS} dictations per side (+${WARMUP} warm-up), taking turns; load average ${load}`,
  );
  console.log(
    `  ${''.padEnd(62)} ${sides.map((s) => `${s.label} (median, p95 ms)`.padEnd(15)).join('   ')}`,
  );
  line('release → text in the editor', 'total');
  line("  the program's own share (less the fake server's time)", 'own');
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
  line('  polish response → clipboard written (first paste command)', 'polishToWrite');
  line('  clipboard written → paste shortcut command', 'writeToPaste');
  line('  paste shortcut command (until it answers)', 'pasteCmd');
  line('  paste shortcut sent → text in the editor file', 'pasteToText');
  console.log('network timing as the engine reports it (DevTools protocol):');
  line('  upload: engine request start → sending begins', 'sttStartToSend');
  line('  upload: new connection set-up', 'sttConnect');
  line('  upload: sending the request', 'sttSend');
  line('  upload: sent → response headers', 'sttWait');
  line('  polish: engine request start → sending begins', 'chatStartToSend');
  line('  polish: new connection set-up', 'chatConnect');
  line('  polish: sent → response headers', 'chatWait');
  for (const side of sides) {
    console.log(
      `${side.label}: preflight requests per dictation: ${side.rows.map((r) => r.preflights).join(' ')}; upload size median ${quantile(
        side.rows.map((r) => r.uploadBytes),
        0.5,
      )} bytes`,
    );
    console.log(
      `  host commands from the polish response to the paste (last dictation; start after the response, duration):`,
    );
    for (const c of side.rows.at(-1).between)
      console.log(`    ${c.what.padEnd(24)} +${c.at.toFixed(1)} ms  took ${c.took.toFixed(1)} ms`);
  }

  // Idle, each side alone (two copies of the engine's libraries in memory
  // at once would halve the shared pages in each one's PSS): the side that
  // dictated last keeps its app, the others dictate anew after it ended.
  if (IDLE_S > 0) {
    const last = sides.at(-1);
    for (const side of sides.slice(0, -1)) await side.ctx.world.teardown();
    const reports = [await idleAfterUse(last)];
    await last.ctx.world.teardown();
    sides.length = 0;
    for (const [label, binary] of BASE ? [['before', BASE]] : []) {
      const side = await startSide(label, binary);
      sides.push(side);
      for (let i = 1; i <= WARMUP + RUNS; i++) await dictate(side, i);
      side.watcher.close();
      reports.unshift(await idleAfterUse(side));
    }
    console.log(
      `idle after ${WARMUP + RUNS} dictations and one answer: ${IDLE_S} s with the pill idle, the overlay closed, each side alone (process tree of the app from /proc)`,
    );
    for (const r of reports) console.log(r);
  }
} finally {
  for (const side of sides) await side.ctx.world.teardown();
}

function uploadSize(rec) {
  return rec.multipart?.find((p) => p.name === 'file')?.size ?? 0;
}
