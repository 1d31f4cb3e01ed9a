// List pages benchmark of the real app under Xvfb with a large store: 50,000
// transcriptions, 5,000 chat sessions and 5,000 transforms. Prints figures
// only:
//  - the search field: keystroke until the updated list is painted (median,
//    95th percentile), and the same less the 150 ms the query waits after the
//    last keystroke by design (the work the keystroke costs);
//  - the main page's renderer process: resident and proportional memory and
//    the JavaScript heap, after every page has been opened and searched.
//
//   node tests/system/bench/pages-search.mjs [--transcripts N] [--sessions N]
//        [--transforms N] [--keystrokes N]
//
// (tests/system/bench/pages-show.mjs times the sidebar clicks.)

import fs from 'node:fs';
import os from 'node:os';
import { parseArgs } from 'node:util';
import { startWorld, sleep, waitFor } from '../lib/index.mjs';
import { settleStartup } from '../lib/keys-support.mjs';
import { writeStore } from '../lib/dictation-support.mjs';
import { generateRecords, ONBOARDED } from '../lib/list-pages-support.mjs';

const { values: opts } = parseArgs({
  options: {
    transcripts: { type: 'string', default: '50000' },
    sessions: { type: 'string', default: '5000' },
    transforms: { type: 'string', default: '5000' },
    keystrokes: { type: 'string', default: '40' },
  },
});
const DEBOUNCE_MS = 150;
const PAGES = [
  ['history', 'Chat History'],
  ['transcripts', 'Transcripts'],
  ['transforms', 'Transforms'],
  ['dictionary', 'Dictionary'],
];
// Each keystroke changes the query: words typed letter by letter, then erased.
const WORDS = ['meetng', 'budget', 'projct plan', 'café', 'kalomi'];

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;

function rendererPids(rootPid) {
  const out = [];
  for (const n of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${n}/cmdline`, 'utf8');
      if (cmd.includes('--type=renderer')) out.push(Number(n));
    } catch {
      // gone meanwhile
    }
  }
  return out.filter((pid) => isDescendant(pid, rootPid));
}

function isDescendant(pid, root) {
  for (let p = pid; p > 1;) {
    if (p === root) return true;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      p = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      return false;
    }
  }
  return false;
}

/** User and system CPU time of a process so far, in ms. */
function cpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(f[11]) + Number(f[12])) * 1000) / 100; // USER_HZ
}

function memoryOf(pid) {
  const kb = (text, label) => Number(new RegExp(`${label}:\\s+(\\d+) kB`).exec(text)?.[1] ?? NaN);
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  let pss = NaN;
  try {
    pss = kb(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'), 'Pss');
  } catch {
    // no smaps_rollup on this kernel
  }
  return { rssMb: kb(status, 'VmRSS') / 1024, pssMb: pss / 1024 };
}

/** The renderer process that hosts the main page: the one that grows when the page allocates. */
async function mainRenderer(app) {
  const pids = rendererPids(app.pid);

  const before = new Map(pids.map((p) => [p, memoryOf(p).rssMb]));
  await app.pages.main.evaluate(() => {
    window.__benchBallast = new Uint8Array(96 * 1024 * 1024).fill(1);
  });
  await sleep(300);
  const grown = pids
    .map((p) => ({ pid: p, delta: memoryOf(p).rssMb - before.get(p) }))
    .sort((a, b) => b.delta - a.delta)[0];
  await app.pages.main.evaluate(() => {
    delete window.__benchBallast;
  });
  return { pid: grown.pid, renderers: pids.length };
}

/** Resident and proportional memory of the renderer and the page's JavaScript heap, after a collection. */
async function memoryLine(page, pid) {
  const cdp = await page.createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  await sleep(1000);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  await cdp.detach();
  const heap = metrics.find((m) => m.name === 'JSHeapUsedSize')?.value / 1e6;
  const mem = memoryOf(pid);
  return `RSS ${mem.rssMb.toFixed(0)} MB, PSS ${mem.pssMb.toFixed(0)} MB, JS heap used ${heap.toFixed(0)} MB`;
}

// In the page: clicks the sidebar entry and resolves once the page's heading
// is there and a frame has been painted after it.
async function showPage(page, label, title) {
  return page.evaluate(
    async (lbl, ttl) => {
      const button = [...document.querySelectorAll('button')].find(
        (b) =>
          b.getAttribute('aria-label') === lbl || b.title === lbl || b.textContent.trim() === lbl,
      );
      if (!button) throw new Error(`no sidebar button ${lbl}`);
      const t0 = performance.now();
      button.click();
      // React renders the click's update in a microtask right after it.
      while (document.querySelector('.page h1')?.textContent !== ttl)
        await new Promise((r) => setTimeout(r, 0));
      const committed = performance.now() - t0;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return { committed, painted: performance.now() - t0 };
    },
    label,
    title,
  );
}

// In the page: watches the search field; each keystroke's time is its
// keydown, its end the first frame painted after the search is no longer
// pending. Returns the collected [keydown, painted] pairs.
async function installKeystrokeProbe(page) {
  await page.evaluate(() => {
    const input = document.querySelector('.search-box input');
    window.__keys = [];
    input.addEventListener('keydown', () => window.__keys.push({ down: performance.now() }), true);
    const box = input.closest('.page');
    new MutationObserver(() => {
      const last = window.__keys.at(-1);
      if (!last || last.painted || document.querySelector('.search-pending')) return;
      if (performance.now() - last.down < 1) return;
      last.committed = performance.now();
      requestAnimationFrame(() =>
        setTimeout(() => {
          last.painted ??= performance.now();
        }, 0),
      );
    }).observe(box, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
  });
}

async function main() {
  const world = await startWorld({ tray: true });
  try {
    const now = Date.now();
    const records = generateRecords({
      transcriptions: Number(opts.transcripts),
      sessions: Number(opts.sessions),
      transforms: Number(opts.transforms),
      now,
    });
    writeStore(world, { settings: ONBOARDED, ...records });
    const storeMb = fs.statSync(world.home.storeFile).size / 1e6;
    console.log(
      `store: ${records.transcriptions.length} transcriptions, ${records.aiSessions.length} chat sessions, ` +
        `${records.transforms.length} transforms (${storeMb.toFixed(1)} MB)`,
    );

    const app = await world.launchApp();
    await settleStartup(app);
    await app.call('main', 'window_show');
    const main = app.pages.main;
    const { pid, renderers } = await mainRenderer(app);
    const startMemory = await memoryLine(main, pid);

    // Keystrokes in the search field of the Transcripts page.
    await showPage(main, 'Transcripts', 'Transcripts');
    await sleep(3000); // the idle-time preparation of the search
    await installKeystrokeProbe(main);
    await main.focus('.search-box input');
    const total = Number(opts.keystrokes);
    let typed = 0;
    const cpuBefore = cpuMs(pid);
    const press = async (key) => {
      const before = await main.evaluate(() => window.__keys.length);
      await main.keyboard.press(key);
      typed++;
      await waitFor(
        () =>
          main.evaluate(
            (n) => window.__keys.length > n && window.__keys.at(-1).painted !== undefined,
            before,
          ),
        {
          timeoutMs: 10000,
          intervalMs: 20,
          what: 'the list painted after a keystroke',
        },
      );
      await sleep(50);
    };
    outer: for (;;) {
      for (const word of WORDS) {
        for (const ch of word) {
          if (typed >= total) break outer;
          await press(ch === ' ' ? 'Space' : ch);
        }
        for (let i = 0; i < word.length; i++) {
          if (typed >= total) break outer;
          await press('Backspace');
        }
      }
    }
    // The renderer's own CPU time over the keystrokes: what they cost the
    // page whatever else the machine runs (the 50 ms pauses between keys
    // included, which cost next to nothing).
    const cpuPerKey = (cpuMs(pid) - cpuBefore) / typed;
    const keys = await main.evaluate(() => window.__keys.filter((k) => k.painted !== undefined));
    const painted = keys.map((k) => k.painted - k.down);
    const work = painted.map((v) => v - DEBOUNCE_MS);
    const rendered = keys.map((k) => k.committed - k.down - DEBOUNCE_MS);
    console.log(
      `keystroke in the Transcripts search → list painted (${painted.length} keystrokes):`,
    );
    console.log(
      `  total       median ${ms(quantile(painted, 0.5))}, p95 ${ms(quantile(painted, 0.95))}`,
    );
    console.log(
      `  after the ${DEBOUNCE_MS} ms debounce: median ${ms(quantile(work, 0.5))}, p95 ${ms(quantile(work, 0.95))}`,
    );
    console.log(
      `  (of which ranking and rendering: median ${ms(quantile(rendered, 0.5))}, p95 ${ms(quantile(rendered, 0.95))})`,
    );
    console.log(
      `  renderer CPU time per keystroke: ${ms(cpuPerKey)} (load average ${os.loadavg()[0].toFixed(1)})`,
    );

    // Every page searched once more, then memory.
    for (const [, title] of PAGES) {
      await showPage(main, title, title);
      await main.focus('.search-box input').catch(() => {});
      await main.keyboard.type('meeting');
      await sleep(800);
    }
    console.log(`main page renderer (pid ${pid}, ${renderers} renderer processes):`);
    console.log(`  on the Dashboard after start-up:   ${startMemory}`);
    console.log(`  after every list page and search:  ${await memoryLine(main, pid)}`);
    await app.stop();
  } finally {
    await world.teardown();
  }
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
