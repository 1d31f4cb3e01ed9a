// The Transcripts page in the real main window, driven with the real pointer
// and keyboard (XTest): a misspelt word finds the stored text after the
// search's pause, the app filter narrows the list, and the copy button puts
// the record's whole text on the system clipboard, as another X client reads
// it. With a long history, an old record whose text the page left in the
// store is found, shown and copied all the same.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, startWorld, waitFor } from './lib/index.mjs';
import { settleStartup } from './lib/keys-support.mjs';
import { writeStore, xClipboard, setXClipboard } from './lib/dictation-support.mjs';
import {
  clickElement,
  generateRecords,
  listedTexts,
  ONBOARDED,
  typeText,
  waitPage,
} from './lib/list-pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const NOW = Date.now();
// Longer than the 280 characters a row shows before "Show more".
const REPORT =
  'Please send the quarterly report to Marguerite before Friday, with the budget notes from ' +
  'the planning meeting, the revised hiring plan, the travel costs of the spring offsite and ' +
  'the two vendor quotes we compared on Tuesday; copy Anselm so that the finance review can ' +
  'start on Monday morning without waiting for anyone.';
const OWN = [
  { id: 'own-report', text: REPORT, timestamp: NOW - 60_000, app: 'slack' },
  {
    id: 'own-code',
    text: 'Rename the helper before the review.',
    timestamp: NOW - 120_000,
    app: 'vscode',
  },
  {
    id: 'own-plain',
    text: 'Water the plants on the balcony.',
    timestamp: NOW - 180_000,
  },
];

/** The app started on a store of these transcriptions, its window shown on the Transcripts page. */
async function openTranscripts(world, transcriptions) {
  writeStore(world, { settings: ONBOARDED, transcriptions });
  const app = await world.launchApp();
  await settleStartup(app);
  await app.call('main', 'window_show');
  const win = await world.x.findWindow('Corvane');
  await world.x.waitMapped(win);
  await clickElement(world, app, win, 'nav button[data-page="transcripts"]');
  await waitPage(app, 'Transcripts');
  return { app, win };
}

const filterCount = (app) =>
  app.pages.main.evaluate(() => document.querySelector('.filter-count')?.textContent);

describe('Transcripts page', { timeout: 300000 }, () => {
  let world;
  let app;
  let win;
  let transcriptions;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      // Own records among generated ones, newest first, as the store keeps them.
      const generated = generateRecords({
        transcriptions: 400,
        now: NOW - 3_600_000,
      });
      transcriptions = [...OWN, ...generated.transcriptions];
      ({ app, win } = await openTranscripts(world, transcriptions));
    },
  );

  const count = () => filterCount(app);

  test('a misspelt word finds the stored text', async () => {
    await clickElement(world, app, win, '.search-box input');
    await typeText(world, 'quartrly');
    const listed = await waitFor(
      async () => {
        const rows = await listedTexts(app);
        return rows.length === 1 ? rows : null;
      },
      { what: 'one row listed for "quartrly"' },
    );
    assert.ok(listed[0].includes(REPORT.slice(0, 280)), listed[0]);
    assert.equal(await count(), `1 of ${transcriptions.length}`);

    await world.x.key('ctrl+a', 'BackSpace');
    await waitFor(
      async () => (await count()) === `${transcriptions.length} of ${transcriptions.length}`,
      {
        what: 'the whole list back',
      },
    );
  });

  test('the app filter narrows the list to one application', async () => {
    const slack = transcriptions.filter((t) => t.app === 'slack').length;
    await clickElement(world, app, win, 'button[aria-label^="Filter by app:"]');
    await clickElement(world, app, win, '[role="option"]', 'Slack');
    await waitFor(async () => (await count()) === `${slack} of ${transcriptions.length}`, {
      what: `the count for Slack (${slack})`,
    });
    const badges = await app.pages.main.evaluate(() =>
      [...document.querySelectorAll('.page [role="listitem"] .app-badge')].map((b) => b.title),
    );
    assert.ok(badges.length > 0 && badges.every((b) => b === 'Slack'), badges.join(','));
    const rows = await listedTexts(app);
    assert.equal(badges.length, rows.length, 'every row listed has the Slack badge');
  });

  test('the copy button puts the whole text on the system clipboard', async () => {
    await setXClipboard(world, 'before');
    await clickElement(
      world,
      app,
      win,
      '.page [role="listitem"]:first-child button[aria-label="Copy transcript"]',
    );
    await waitFor(async () => (await xClipboard(world)) === REPORT, {
      what: 'the transcript on the clipboard',
    });
    const title = await app.pages.main.evaluate(
      () =>
        document.querySelector('.page [role="listitem"] button[aria-label="Copy transcript"]')
          .title,
    );
    assert.equal(title, 'Copied');
  });
});

// More records than the page keeps the texts of (the newest 3,000).
const OLD_TEXT = 'Ask the orchard keeper at Belvedere when the walnut harvest starts this year.';

describe('Transcripts page with a long history', { timeout: 300000 }, () => {
  let world;
  let app;
  let win;
  let transcriptions;
  const count = () => filterCount(app);

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      transcriptions = generateRecords({ transcriptions: 3400, now: NOW }).transcriptions;
      const at = 3300;
      transcriptions.splice(at, 0, {
        id: 'own-old',
        text: OLD_TEXT,
        timestamp: transcriptions[at].timestamp,
        app: 'slack',
      });
      ({ app, win } = await openTranscripts(world, transcriptions));
      await waitFor(
        () =>
          app.pages.main.evaluate(
            () => performance.getEntriesByName('transcript-texts-released').length > 0,
          ),
        { timeoutMs: 30000, what: 'the older texts left in the store' },
      );
    },
  );

  test('an old record is found, shown whole and copied', async () => {
    await clickElement(world, app, win, '.search-box input');
    await typeText(world, 'belvedre walnut');
    const listed = await waitFor(
      async () => {
        const rows = await listedTexts(app);
        return rows.length === 1 && rows[0].includes(OLD_TEXT) ? rows : null;
      },
      { what: 'the old record listed with its text' },
    );
    assert.ok(listed[0].includes('Slack'), listed[0]);
    await setXClipboard(world, 'before');
    await clickElement(
      world,
      app,
      win,
      '.page [role="listitem"] button[aria-label="Copy transcript"]',
    );
    await waitFor(async () => (await xClipboard(world)) === OLD_TEXT, {
      what: 'the old transcript on the clipboard',
    });
    await clickElement(world, app, win, '.search-box input');
    await world.x.key('ctrl+a', 'BackSpace');
    await waitFor(
      async () => (await count()) === `${transcriptions.length} of ${transcriptions.length}`,
      { what: 'the whole list back' },
    );
  });

  test('the oldest rows show their texts when scrolled to', async () => {
    const oldest = transcriptions.at(-1).text;
    const lastRow = await waitFor(
      async () => {
        const text = await app.pages.main.evaluate(() => {
          let scroller = document.querySelector('.transcript-list');
          while (scroller && !/auto|scroll/.test(getComputedStyle(scroller).overflowY))
            scroller = scroller.parentElement;
          scroller = scroller ?? document.scrollingElement;
          scroller.scrollTop = scroller.scrollHeight;
          return [...document.querySelectorAll('.page [role="listitem"]')].at(-1)?.textContent;
        });
        return text?.includes(oldest) ? text : null;
      },
      { timeoutMs: 10000, what: 'the oldest record shown with its text' },
    );
    assert.ok(!lastRow.includes('could not be read'), lastRow);
    await sleep(100);
  });
});
