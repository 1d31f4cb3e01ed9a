// Models page figures of the real app under Xvfb: a cached OpenRouter catalog
// of 400 models (fresh, so the page fetches nothing), the page opened from the
// sidebar N times, and the picker's search typed one character at a time.
// Prints figures only.
//
//   node tests/system/bench/models-page.mjs [--runs N]
//
// Opening: the sidebar click to the page rendered with the catalog's count
// (synchronous render) and to the next frame after it. Search: one input
// event to the filtered rows in the DOM, and to the next frame.

import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { waitFor } from '../lib/index.mjs';
import { startDictationWorld } from '../lib/dictation-support.mjs';
import { clickSettled, openPage } from '../lib/pages-support.mjs';

const { values: opts } = parseArgs({ options: { runs: { type: 'string', default: '20' } } });
const RUNS = Number(opts.runs);
const MODELS = 400;
const QUERY = 'llama 3.3 instruct';

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const fmt = (xs) =>
  `median ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;

function catalog() {
  const vendors = [
    'anthropic',
    'openai',
    'google',
    'meta-llama',
    'mistralai',
    'qwen',
    'deepseek',
    'x-ai',
  ];
  const models = [];
  for (let i = 0; i < MODELS; i++) {
    const vendor = vendors[i % vendors.length];
    const free = i % 9 === 0;
    models.push({
      id: `${vendor}/model-${i}${free ? ':free' : ''}`,
      name: `${vendor}: Model ${i}${i % 7 === 0 ? ' Llama 3.3 Instruct' : ''}${free ? ' (free)' : ''}`,
      contextLength: 8192 * (1 + (i % 16)),
      promptPer1M: free ? 0 : 0.1 * (1 + (i % 30)),
      completionPer1M: free ? 0 : 0.4 * (1 + (i % 30)),
      free,
      created: 1700000000 + i,
    });
  }
  return { updatedAt: Date.now(), models };
}

const ctx = await startDictationWorld();
try {
  fs.mkdirSync(ctx.world.home.appData, { recursive: true });
  fs.writeFileSync(
    path.join(ctx.world.home.appData, 'openrouter-catalog.json'),
    JSON.stringify({ catalog: catalog() }),
  );
  const app = await ctx.launch({
    settings: {
      onboardingDone: true,
      openRouterApiKey: 'sk-or-bench',
      f9Provider: 'openrouter',
      name: 'Bench',
    },
  });
  const page = app.pages.main;
  await openPage(page, 'dashboard');

  // Opening the page: sidebar click → rendered with the catalog's count.
  const open = [];
  const openFrame = [];
  for (let i = 0; i < RUNS + 2; i++) {
    const [sync, frame] = await page.evaluate(async (count) => {
      const ready = () =>
        [...document.querySelectorAll('.model-count')].some(
          (e) => e.textContent === `${count} models`,
        );
      const t0 = performance.now();
      document.querySelector('nav button[data-page="models"]').click();
      let t1 = ready() ? performance.now() : NaN;
      while (Number.isNaN(t1)) {
        await new Promise((r) => setTimeout(r, 0));
        if (ready()) t1 = performance.now();
      }
      await new Promise((r) => requestAnimationFrame(() => r()));
      const t2 = performance.now();
      return [t1 - t0, t2 - t0];
    }, MODELS);
    if (i >= 2) {
      open.push(sync);
      openFrame.push(frame);
    }
    await openPage(page, 'dashboard');
  }

  // The picker's search, one keystroke at a time.
  await openPage(page, 'models');
  await clickSettled(page, 'section[aria-label="F9 — Ask AI"] .picker-button');
  await waitFor(
    () =>
      page.evaluate(
        (n) => document.querySelector('.picker-meta')?.textContent.startsWith(`${n} of ${n}`),
        MODELS,
      ),
    {
      what: `the picker over ${MODELS} models (${await page.evaluate(
        () => document.querySelector('.picker-meta')?.textContent ?? 'no picker',
      )})`,
    },
  ).catch(async (e) => {
    await page.screenshot({ path: '/tmp/cfg-bench.png' });
    throw e;
  });
  const keystroke = [];
  const keystrokeFrame = [];
  for (let round = 0; round < Math.max(1, Math.round(RUNS / 5)); round++) {
    const rows = await page.evaluate(async (query) => {
      const input = document.querySelector('.picker-search');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const out = [];
      const type = async (value) => {
        const t0 = performance.now();
        setValue.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        const t1 = performance.now();
        await new Promise((r) => requestAnimationFrame(() => r()));
        out.push([
          t1 - t0,
          performance.now() - t0,
          document.querySelectorAll('[role="option"]').length,
        ]);
      };
      for (let i = 1; i <= query.length; i++) await type(query.slice(0, i));
      for (let i = query.length - 1; i >= 0; i--) await type(query.slice(0, i));
      return out;
    }, QUERY);
    for (const [sync, frame] of rows) {
      keystroke.push(sync);
      keystrokeFrame.push(frame);
    }
  }
  console.log(`Models page with a cached catalog of ${MODELS} models, ${RUNS} openings:`);
  console.log(`  sidebar click → page rendered:   ${fmt(open)}`);
  console.log(`  sidebar click → next frame:      ${fmt(openFrame)}`);
  console.log(
    `Picker search over ${MODELS} models, ${keystroke.length} keystrokes (typing and erasing "${QUERY}"):`,
  );
  console.log(`  input → filtered rows in the DOM: ${fmt(keystroke)}`);
  console.log(`  input → next frame:              ${fmt(keystrokeFrame)}`);
} finally {
  await ctx.world.teardown();
}
