// The data store at scale: the real app under Xvfb with the fake providers,
// on a store of 1,000 transcriptions and on one of 250,000 transcriptions,
// 20,000 chat sessions and 20,000 transforms, each written as older versions
// wrote it (one pretty-printed JSON file), for two builds side by side (by
// default main's and this checkout's). For each pair it prints:
//  - spawn → main page ready for a dictation (the page's mark), after a first
//    start that brought the files to the build's own form, and spawn → every
//    stored record in the page (its later mark);
//  - the PSS of the whole program (every process) once started, and after
//    the dictations, the page open and the search: at once, 10 s later, and
//    after a full garbage collection of the main page (each process's share
//    and the JS heap then);
//  - per saved dictation: bytes written to the data folder (a file replaced
//    counts whole, a file grown counts its growth), the wall time of the
//    page's store commands for it, and the CPU time of all processes from the
//    F8 press until the record is on disk;
//  - spawn → the older transcriptions' texts left in the store (the page's
//    mark, once their search is prepared);
//  - the Transcripts page: sidebar click → painted, and a query typed into
//    its search → list painted, and → every row's text shown (older ones
//    are read from the store), less the 150 ms pause after the last key.
// Prints figures only, with the load average (the machine may be shared).
//
//   node tests/system/bench/store-scale.mjs [--before BIN] [--after BIN]
//        [--dictations N] [--starts N] [--large N]
//        [--builds before,after] [--sizes small,large]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { settleStartup, startEditor } from '../lib/keys-support.mjs';
import {
  readStoreFile,
  startDictationWorld,
  vaultLookup,
  writeStore,
} from '../lib/dictation-support.mjs';
import { fakeMicFlags } from '../lib/app.mjs';
import { generateRecords, ONBOARDED } from '../lib/list-pages-support.mjs';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');
const { values: opts } = parseArgs({
  options: {
    before: { type: 'string', default: '/work/main/build/bin/corvane' },
    after: { type: 'string', default: path.join(repo, 'build/bin/corvane') },
    dictations: { type: 'string', default: '3' },
    starts: { type: 'string', default: '2' },
    large: { type: 'string', default: '250000' },
    // Which builds and sizes to run: both by default.
    builds: { type: 'string', default: 'before,after' },
    sizes: { type: 'string', default: 'small,large' },
  },
});
const LARGE = Number(opts.large);
const SIZES = [
  { name: '1,000', kind: 'small', transcriptions: 1000, sessions: 0, transforms: 0 },
  {
    name: LARGE.toLocaleString('en'),
    kind: 'large',
    transcriptions: LARGE,
    sessions: Math.round(LARGE / 12.5),
    transforms: Math.round(LARGE / 12.5),
  },
].filter((s) => opts.sizes.split(',').includes(s.kind));
const BUILDS = [
  ['before', opts.before],
  ['after', opts.after],
].filter(([name]) => opts.builds.split(',').includes(name));
const QUERY = 'budget';
const DEBOUNCE_MS = 150;
const PASTED = 'Open VS Code now.';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const load = () => os.loadavg()[0].toFixed(1);

/** Every process of the program: the host and the web engine's helpers. */
function processTree(root) {
  const all = [];
  for (const n of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${n}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      all.push({ pid: Number(n), ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const out = all.filter((p) => p.pid === root);
  for (let i = 0; i < out.length; i++) out.push(...all.filter((p) => p.ppid === out[i].pid));
  return out;
}

function pssMiB(root) {
  let kib = 0;
  for (const { pid } of processTree(root)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      kib += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

/** What each process holds: its kind, PSS, anonymous and file pages, in MiB. */
function pssByProcess(root) {
  const out = [];
  for (const { pid } of processTree(root)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kib = (field) =>
        Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
      // The engine's helpers rewrite their command line, separated by spaces.
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
      const kind = args.find((a) => a.startsWith('--type='))?.slice(7) ?? 'host';
      out.push({
        kind,
        pss: kib('Pss') / 1024,
        anon: kib('Pss_Anon') / 1024,
        file: kib('Pss_File') / 1024,
      });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

const cpuMs = (root) => processTree(root).reduce((a, p) => a + p.ticks, 0) * 10;

/** Name → { ino, size } of the data folder's files. */
function folderState(dir) {
  const out = new Map();
  for (const name of fs.readdirSync(dir)) {
    const st = fs.statSync(path.join(dir, name), { throwIfNoEntry: false });
    if (st?.isFile()) out.set(name, { ino: st.ino, size: st.size });
  }
  return out;
}

/** Bytes written between two states: a replaced or new file whole, a grown one its growth. */
function bytesWritten(before, after) {
  let bytes = 0;
  for (const [name, now] of after) {
    const was = before.get(name);
    if (!was || was.ino !== now.ino) bytes += now.size;
    else bytes += Math.max(0, now.size - was.size);
  }
  return bytes;
}

// In the page: the wall time of the store commands, watched on the web
// channel's transport (the bridge object is frozen).
function watchStoreCommands() {
  const transport = window.qt.webChannelTransport;
  const pending = new Map();
  const answers = new Map();
  window.__storeMs = 0;
  const send = transport.send.bind(transport);
  transport.send = (data) => {
    try {
      const m = JSON.parse(data);
      if (m.type === 6 && /^store_(set|splice|save)$/.test(m.args?.[0] ?? ''))
        pending.set(m.id, { name: m.args[0], at: performance.now() });
    } catch {
      // not ours
    }
    return send(data);
  };
  const onmessage = transport.onmessage;
  transport.onmessage = (message) => {
    try {
      const m = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
      const call = m?.type === 10 && pending.get(m.id);
      if (call) {
        pending.delete(m.id);
        // A save answers {"pending": id} at once and its outcome later,
        // through the bridge's "answered" signal.
        const later = call.name === 'store_save' && JSON.parse(m.data).pending;
        if (later !== undefined && later !== false) answers.set(later, call.at);
        else window.__storeMs += performance.now() - call.at;
      }
      if (m?.type === 1 && answers.has(m.args?.[0])) {
        window.__storeMs += performance.now() - answers.get(m.args[0]);
        answers.delete(m.args[0]);
      }
    } catch {
      // not ours
    }
    return onmessage.call(transport, message);
  };
}

async function showTranscripts(page) {
  return page.evaluate(async () => {
    const go = async (id, title) => {
      const t0 = performance.now();
      document.querySelector(`.sidebar [data-page="${id}"]`).click();
      while (document.querySelector('.page h1')?.textContent !== title)
        await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now() - t0;
    };
    await go('settings', 'Settings');
    await new Promise((r) => setTimeout(r, 300));
    return go('transcripts', 'Transcripts');
  });
}

// Types the query into the Transcripts search; the time from its last
// keystroke to the first frame painted once the search is no longer pending.
async function searchOnce(page, query) {
  await page.evaluate(() => {
    const input = document.querySelector('.search-box input');
    window.__lastKey = null;
    window.__painted = null;
    window.__texts = null;
    input.addEventListener('keydown', () => {
      window.__lastKey = performance.now();
      window.__painted = null;
      window.__texts = null;
    });
    new MutationObserver(() => {
      if (window.__lastKey === null || document.querySelector('.search-pending')) return;
      const key = window.__lastKey;
      // Rows of older records show their texts once read from the store.
      if (window.__painted !== null && window.__texts === null) {
        if (!document.querySelector('.transcript-text.unread'))
          requestAnimationFrame(() =>
            setTimeout(() => {
              if (window.__lastKey === key && window.__texts === null)
                window.__texts = performance.now() - key;
            }, 0),
          );
        return;
      }
      // The field's own echo of the key, before the pause has begun.
      if (performance.now() - key < 100) return;
      requestAnimationFrame(() =>
        setTimeout(() => {
          if (window.__lastKey !== key || window.__painted !== null) return;
          window.__painted = performance.now() - key;
          if (!document.querySelector('.transcript-text.unread')) window.__texts = window.__painted;
        }, 0),
      );
    }).observe(input.closest('.page'), {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
  });
  await page.focus('.search-box input');
  await page.keyboard.type(query, { delay: 30 });
  const painted = await waitFor(
    () => page.evaluate(() => (window.__painted !== null ? window.__painted : null)),
    { timeoutMs: 20000, intervalMs: 20, what: 'the searched list painted' },
  );
  await sleep(300);
  const texts = await waitFor(() => page.evaluate(() => window.__texts), {
    timeoutMs: 5000,
    intervalMs: 20,
    what: "the rows' texts",
  }).catch(() => NaN);
  // The pause after the last keystroke is the search's by design.
  return { painted: painted - DEBOUNCE_MS, texts: texts - DEBOUNCE_MS };
}

async function measure(ctx, binary, size) {
  const { world, fake, driver } = ctx;
  const records = generateRecords(size);
  // As older versions wrote it: pretty-printed.
  const settings = { ...ONBOARDED, groqApiKey: 'gsk-bench' };
  writeStore(world, Buffer.from(JSON.stringify({ settings, ...records }, null, 2)));
  const fileMb = fs.statSync(world.home.storeFile).size / 1e6;
  for (const name of fs.readdirSync(world.home.appData))
    if (name.startsWith('corvane-data.json.')) fs.rmSync(path.join(world.home.appData, name));
  const launch = async () => {
    const app = await world.launchApp({
      binary,
      extraEnv: ctx.fp.env,
      chromiumFlags: fakeMicFlags(ctx.wav),
    });
    await settleStartup(app);
    return app;
  };
  const dictate = async (app, n) => {
    await fake.reset();
    await fake.dictation('open vs code now', 'Open vs code now.');
    await app.pages.main.evaluate(() => (window.__storeMs = 0));
    await ctx.editor.focus();
    await sleep(200);
    const folder = folderState(world.home.appData);
    const cpu = cpuMs(app.pid);
    await driver.down('F8');
    await sleep(700);
    await driver.up('F8');
    await waitFor(() => fs.readFileSync(ctx.editor.file, 'utf8').split(PASTED).length > n, {
      timeoutMs: 30000,
      intervalMs: 10,
      what: `dictation ${n} in the editor`,
    });
    await waitFor(() => bytesWritten(folder, folderState(world.home.appData)) > 0, {
      timeoutMs: 60000,
      intervalMs: 20,
      what: 'the record written',
    });
    await sleep(1000); // every write of the save lands
    return {
      cpu: cpuMs(app.pid) - cpu,
      bytes: bytesWritten(folder, folderState(world.home.appData)),
      storeMs: await app.pages.main.evaluate(() => window.__storeMs),
    };
  };

  // The first start brings the file to the build's form and moves the key
  // into the vault; its first dictation is the migration's save.
  let app = await launch();
  await waitFor(async () => (await vaultLookup(world, 'groq_api_key')) !== '', {
    what: 'the key in the vault',
  }).catch(() => undefined);
  let pasted = 0;
  await app.pages.main.evaluate(watchStoreCommands);
  await dictate(app, ++pasted);
  await app.stop();

  const ready = [];
  const listsIn = [];
  const markAt = (name) =>
    app.pages.main.evaluate((name) => {
      const mark = performance.getEntriesByName(name)[0];
      return mark ? performance.timeOrigin + mark.startTime : null;
    }, name);
  for (let i = 0; i < Number(opts.starts); i++) {
    app = await launch();
    ready.push((await markAt('ready-for-dictation')) - app.spawnedAt);
    // Builds from before the mark have none: their figure is left out.
    const inAt = await waitFor(() => markAt('record-lists-in'), {
      timeoutMs: 20000,
      intervalMs: 20,
      what: 'the record lists in the page',
    }).catch(() => null);
    if (inAt !== null) listsIn.push(inAt - app.spawnedAt);
    if (i < Number(opts.starts) - 1) await app.stop();
  }
  await sleep(2000);
  const pssStarted = pssMiB(app.pid);
  await app.pages.main.evaluate(watchStoreCommands);
  const saves = [];
  for (let i = 0; i < Number(opts.dictations); i++) saves.push(await dictate(app, ++pasted));
  await app.call('main', 'window_show');
  await sleep(500);
  const open = [];
  for (let i = 0; i < 3; i++) open.push(await showTranscripts(app.pages.main));
  await sleep(3000); // the search's preparation in idle time
  const search = [];
  for (let i = 0; i < 3; i++) {
    search.push(await searchOnce(app.pages.main, `${QUERY.slice(0, 3 + i)}`));
    await app.pages.main.evaluate(() => {
      const input = document.querySelector('.search-box input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await sleep(500);
  }
  const pssAfter = pssMiB(app.pid);
  // Builds from before the mark have none: their figure is left out.
  const releasedAt = await waitFor(() => markAt('transcript-texts-released'), {
    timeoutMs: size.transcriptions > 3000 ? 30000 : 1,
    intervalMs: 50,
    what: 'the older texts left in the store',
  }).catch(() => null);
  // The engine collects the garbage of the use (a list's search index is
  // built anew for each new record) once the page has been idle a while.
  await sleep(10000);
  const pssIdle = pssMiB(app.pid);
  // What the use leaves once every piece of garbage is gone: builds compare
  // on it whatever the engine's collection timing in the run.
  const cdp = await app.pages.main.createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.detach();
  await sleep(1000);
  const pssCollected = pssMiB(app.pid);
  const heap = await app.pages.main.metrics().catch(() => null);
  for (const p of pssByProcess(app.pid))
    console.log(
      `    ${p.kind.padEnd(10)} PSS ${p.pss.toFixed(1)} MiB: anonymous ${p.anon.toFixed(1)}, files ${p.file.toFixed(1)}`,
    );
  if (heap)
    console.log(
      `    main page's JS heap ${(heap.JSHeapUsedSize / 2 ** 20).toFixed(1)} MiB used of ${(heap.JSHeapTotalSize / 2 ** 20).toFixed(1)}`,
    );
  await app.stop();
  const stored = readStoreFile(world.home.storeFile)?.transcriptions?.length;
  if (stored !== size.transcriptions + pasted)
    throw new Error(`${stored} transcriptions stored, not ${size.transcriptions + pasted}`);
  if (readStoreFile(world.home.storeFile).transcriptions.some((t) => !t.text))
    throw new Error('a stored transcription lost its text');
  const files = fs
    .readdirSync(world.home.appData)
    .filter((n) => n.startsWith('corvane-data.json'))
    .map((n) => `${n} ${(fs.statSync(path.join(world.home.appData, n)).size / 1e6).toFixed(1)} MB`);
  return {
    fileMb,
    files,
    ready: median(ready),
    listsIn: median(listsIn),
    releasedIn: releasedAt === null ? undefined : releasedAt - app.spawnedAt,
    pssStarted,
    pssAfter,
    pssIdle,
    pssCollected,
    bytes: median(saves.map((s) => s.bytes)),
    storeMs: median(saves.map((s) => s.storeMs)),
    cpu: median(saves.map((s) => s.cpu)),
    open: median(open),
    search: median(search.map((s) => s.painted)),
    searchTexts: median(search.map((s) => s.texts)),
  };
}

const ctx = await startDictationWorld();
try {
  ctx.editor = await startEditor(ctx.world);
  const results = {};
  for (const size of SIZES) {
    for (const [build, binary] of BUILDS) {
      console.log(`${build} (${binary}), ${size.name} records: load average ${load()}`);
      const r = await measure(ctx, binary, size);
      results[`${build} ${size.name}`] = r;
      console.log(`  old file ${r.fileMb.toFixed(1)} MB; now: ${r.files.join(', ')}`);
    }
  }
  const rows = [
    ['spawn → ready for a dictation', (r) => `${Math.round(r.ready)} ms`],
    [
      'spawn → every stored record in the page',
      (r) => (r.listsIn === undefined ? '–' : `${Math.round(r.listsIn)} ms`),
    ],
    [
      'spawn → older texts left in the store',
      (r) => (r.releasedIn === undefined ? '–' : `${Math.round(r.releasedIn)} ms`),
    ],
    ['PSS of the program, started', (r) => `${Math.round(r.pssStarted)} MiB`],
    ['PSS after dictations, page, search', (r) => `${Math.round(r.pssAfter)} MiB`],
    ['PSS 10 s later, idle', (r) => `${Math.round(r.pssIdle)} MiB`],
    ['PSS after a full garbage collection', (r) => `${Math.round(r.pssCollected)} MiB`],
    ['bytes written per saved dictation', (r) => `${r.bytes.toLocaleString('en')} B`],
    ['store commands per dictation (wall)', (r) => `${r.storeMs.toFixed(1)} ms`],
    ['CPU per dictation, all processes', (r) => `${Math.round(r.cpu)} ms`],
    ['Transcripts page open', (r) => `${r.open.toFixed(0)} ms`],
    ['search after the pause', (r) => `${r.search.toFixed(0)} ms`],
    ['search → every row with its text', (r) => `${r.searchTexts.toFixed(0)} ms`],
  ];
  const cols = Object.keys(results);
  console.log(`\n${''.padEnd(38)}${cols.map((c) => c.padStart(18)).join('')}`);
  for (const [label, f] of rows)
    console.log(`${label.padEnd(38)}${cols.map((c) => f(results[c]).padStart(18)).join('')}`);
  console.log(
    `load average at the end: ${os
      .loadavg()
      .map((l) => l.toFixed(1))
      .join(', ')}`,
  );
} finally {
  await ctx.teardown();
}
