// Page-show benchmark of the real app under Xvfb with a large store (50,000
// transcriptions, 5,000 chat sessions and 5,000 transforms by default):
// for each of the eight main-window pages, the time from its sidebar click
// until the page is in the document and a frame has been painted after it.
// Between two measurements another page is shown, so every click creates
// the page anew. Prints figures only.
//
//   node tests/system/bench/pages-show.mjs [--transcripts N] [--sessions N]
//        [--transforms N] [--runs N]

import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { startWorld, sleep } from '../lib/index.mjs';
import { settleStartup } from '../lib/keys-support.mjs';
import { writeStore } from '../lib/dictation-support.mjs';
import { generateRecords, ONBOARDED } from '../lib/list-pages-support.mjs';

const { values: opts } = parseArgs({
  options: {
    transcripts: { type: 'string', default: '50000' },
    sessions: { type: 'string', default: '5000' },
    transforms: { type: 'string', default: '5000' },
    runs: { type: 'string', default: '7' },
  },
});

const PAGES = [
  ['dashboard', 'Dashboard'],
  ['history', 'Chat History'],
  ['transcripts', 'Transcripts'],
  ['transforms', 'Transforms'],
  ['analytics', 'Analytics'],
  ['dictionary', 'Dictionary'],
  ['models', 'Models'],
  ['settings', 'Settings'],
];

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`.padStart(9);

// In the page: clicks the sidebar entry, then waits for the page's heading
// and a painted frame after it.
function showPage(page, id, title) {
  return page.evaluate(
    async (pageId, heading) => {
      const button = document.querySelector(`.sidebar [data-page="${pageId}"]`);
      if (!button) throw new Error(`no sidebar entry ${pageId}`);
      const t0 = performance.now();
      button.click();
      while (document.querySelector('.page h1')?.textContent !== heading)
        await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now() - t0;
    },
    id,
    title,
  );
}

async function main() {
  const world = await startWorld({ tray: true });
  try {
    const records = generateRecords({
      transcriptions: Number(opts.transcripts),
      sessions: Number(opts.sessions),
      transforms: Number(opts.transforms),
    });
    writeStore(world, { settings: ONBOARDED, ...records });
    const storeMb = fs.statSync(world.home.storeFile).size / 1e6;
    console.log(
      `store: ${records.transcriptions.length} transcriptions, ${records.aiSessions.length} chat ` +
        `sessions, ${records.transforms.length} transforms (${storeMb.toFixed(1)} MB)`,
    );
    const app = await world.launchApp();
    await settleStartup(app);
    await app.call('main', 'window_show');
    const main = app.pages.main;

    const shown = Object.fromEntries(PAGES.map(([id]) => [id, []]));
    for (let run = 0; run < Number(opts.runs); run++) {
      for (const [id, title] of PAGES) {
        const [awayId, awayTitle] = id === 'settings' ? PAGES[6] : PAGES[7];
        await showPage(main, awayId, awayTitle);
        await sleep(300);
        shown[id].push(await showPage(main, id, title));
        await sleep(500);
      }
    }
    console.log(`page shown after its sidebar click (${opts.runs} runs): median, p95, max`);
    for (const [id, title] of PAGES) {
      const v = shown[id];
      console.log(
        `  ${title.padEnd(13)}${ms(quantile(v, 0.5))}${ms(quantile(v, 0.95))}${ms(Math.max(...v))}`,
      );
    }
    await app.stop();
  } finally {
    await world.teardown();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
