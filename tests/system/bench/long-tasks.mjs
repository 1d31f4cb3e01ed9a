// Stalls of the pages' event loop in the real app under Xvfb, with a large
// store (50,000 transcriptions, 5,000 chat sessions and 5,000 transforms by
// default) and the fake providers: the long tasks (50 ms or more) that the
// engine reports to each page, read through the debugging port, during
//   1. the start-up and the idle time after it (the search over the lists is
//      prepared then),
//   2. a dictation (hold F8, the text typed into an editor),
//   3. an assistant answer streamed into the overlay,
//   4. the Transcripts page opened,
//   5. a search typed there at once, as a quick user would, until the
//      results are listed.
// The three pages share one renderer process, hence one main thread: a long
// task in any of them holds up the others. Prints figures only.
//
//   node tests/system/bench/long-tasks.mjs [--transcripts N] [--sessions N]
//        [--transforms N] [--tokens N] [--idle S]

import { parseArgs } from 'node:util';
import { sleep, waitFor } from '../lib/index.mjs';
import { startEditor } from '../lib/keys-support.mjs';
import { CHAT_PATH, STT_PATH, holdKey, startDictationWorld } from '../lib/dictation-support.mjs';
import { generateRecords, ONBOARDED, typeText } from '../lib/list-pages-support.mjs';

const { values: opts } = parseArgs({
  options: {
    transcripts: { type: 'string', default: '50000' },
    sessions: { type: 'string', default: '5000' },
    transforms: { type: 'string', default: '5000' },
    tokens: { type: 'string', default: '1500' },
    idle: { type: 'string', default: '15' },
  },
});
const PAGES = ['main', 'overlay', 'pill'];

// In each page: every long task from the page's start on (buffered), with
// wall-clock start and duration.
function observeLongTasks() {
  window.__longTasks = [];
  const add = (list) => {
    for (const e of list.getEntries())
      window.__longTasks.push({ at: performance.timeOrigin + e.startTime, ms: e.duration });
  };
  new PerformanceObserver(add).observe({ type: 'longtask', buffered: true });
}

async function longTasksSince(app, from) {
  const out = [];
  for (const name of PAGES) {
    const tasks = await app.pages[name].evaluate(() => window.__longTasks ?? []);
    for (const t of tasks) if (t.at >= from) out.push({ ...t, page: name });
  }
  // The same stall can be reported to several pages: count it once.
  out.sort((a, b) => a.at - b.at);
  return out.filter((t, i) => i === 0 || Math.abs(t.at - out[i - 1].at) > 1);
}

async function phase(app, label, run) {
  const from = Date.now();
  await run();
  await sleep(500); // the last task ends and is reported
  const tasks = await longTasksSince(app, from);
  const seconds = ((Date.now() - from) / 1000).toFixed(1);
  const max = tasks.length ? Math.max(...tasks.map((t) => t.ms)) : 0;
  console.log(
    `${label} (${seconds} s): ${tasks.length} long tasks` +
      (tasks.length
        ? `, longest ${max.toFixed(0)} ms: ` +
          tasks.map((t) => `${t.ms.toFixed(0)} ms (${t.page})`).join(', ')
        : ''),
  );
}

const chunk = (content) => ({ choices: [{ index: 0, delta: { content } }] });

const ctx = await startDictationWorld({ spoken: 'open vs code now' });
try {
  const { world, fake } = ctx;
  const records = generateRecords({
    transcriptions: Number(opts.transcripts),
    sessions: Number(opts.sessions),
    transforms: Number(opts.transforms),
  });
  console.log(
    `store: ${records.transcriptions.length} transcriptions, ${records.aiSessions.length} chat ` +
      `sessions, ${records.transforms.length} transforms`,
  );
  const app = await ctx.launch({
    settings: { ...ONBOARDED, groqApiKey: 'gsk-bench' },
    ...records,
  });
  for (const name of PAGES) await app.pages[name].evaluate(observeLongTasks);

  await phase(app, '1. start-up and idle', () => sleep(Number(opts.idle) * 1000));

  const editor = await startEditor(world);
  await editor.focus();
  await phase(app, '2. dictation', async () => {
    await fake.dictation('open vs code now', 'Open vs code now.');
    await holdKey(ctx.driver, 'F8', 1500);
    await editor.waitText('Open VS Code now.', 20000);
  });
  await editor.close();

  await phase(app, '3. assistant answer', async () => {
    const sse = [];
    for (let i = 0; i < Number(opts.tokens); i++)
      sse.push(chunk(i % 40 === 39 ? 'end.\n\n' : 'word '), { delayMs: 5 });
    sse.push('[DONE]');
    await fake.reset();
    await fake.script([
      { path: STT_PATH, json: { text: 'tell me more' } },
      { path: CHAT_PATH, sse },
    ]);
    await holdKey(ctx.driver, 'F9', 700);
    await waitFor(
      () =>
        app.pages.overlay.evaluate(
          (n) => (document.body.innerText.match(/end\./g) ?? []).length >= n,
          Math.floor(Number(opts.tokens) / 40),
        ),
      { timeoutMs: 120000, intervalMs: 250, what: 'the whole answer in the overlay' },
    );
    await app.call('main', 'hide_overlay');
  });

  await phase(app, '4. the Transcripts page opened', async () => {
    await app.call('main', 'window_show');
    await app.pages.main.evaluate(() =>
      document.querySelector('.sidebar [data-page="transcripts"]').click(),
    );
    await waitFor(
      () => app.pages.main.evaluate(() => !!document.querySelector('.search-box input')),
      { what: 'the search field' },
    );
  });
  await phase(app, '5. a search typed there at once', async () => {
    await app.pages.main.evaluate(() => document.querySelector('.search-box input').focus());
    await typeText(world, 'projct plan');
    await waitFor(
      () =>
        app.pages.main.evaluate(
          () =>
            !document.querySelector('.search-pending') &&
            document.querySelector('.search-box input').value === 'projct plan',
        ),
      { timeoutMs: 30000, intervalMs: 50, what: 'the search results' },
    );
  });
} finally {
  await ctx.world.teardown();
}
