// The main window as a user meets it: the tray's "Open Corvane" shows the
// Dashboard with the counts of the store file, each sidebar entry shows its
// page, the title bar's Close hides the window and the tray brings it back
// on the same page with its state, Minimize minimises, and dragging the
// title bar moves the window. Every click is a real pointer click (XTest).

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startWorld, trayIconCentre, waitFor, sleep } from './lib/index.mjs';
import { settleStartup } from './lib/keys-support.mjs';
import { writeStore } from './lib/dictation-support.mjs';
import { clickElement, ONBOARDED, pageTitle, waitPage } from './lib/list-pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const OPEN_ENTRY = 1;
const ANALYTICS_ENTRY = 8;

// Two dictations this week and one older; one conversation of three
// questions this week and one older; one transform this week.
function store(now) {
  const transcription = (ago, app) => ({
    id: randomUUID(),
    text: `dictated ${ago / HOUR} hours ago`,
    timestamp: now - ago,
    app,
  });
  const session = (ago, questions) => ({
    id: randomUUID(),
    model: 'openai/gpt-oss-120b',
    timestamp: now - ago,
    continuous: questions > 1,
    messages: Array.from({ length: questions }, (_, i) => [
      {
        id: randomUUID(),
        role: 'user',
        content: `question ${i + 1}`,
        timestamp: now - ago,
      },
      {
        id: randomUUID(),
        role: 'assistant',
        content: 'an answer',
        timestamp: now - ago,
      },
    ]).flat(),
  });
  return {
    settings: { ...ONBOARDED, name: 'Alice' },
    transcriptions: [
      transcription(2 * HOUR, 'slack'),
      transcription(3 * DAY, 'vscode'),
      transcription(9 * DAY, 'slack'),
    ],
    aiSessions: [session(HOUR, 3), session(10 * DAY, 1)],
    transforms: [
      {
        id: randomUUID(),
        originalText: 'hello there',
        instruction: 'make it formal',
        resultText: 'Good day.',
        timestamp: now - 5 * HOUR,
        model: 'openai/gpt-oss-20b',
        app: 'word',
      },
    ],
  };
}

const SIDEBAR = [
  ['history', 'Chat History'],
  ['transcripts', 'Transcripts'],
  ['transforms', 'Transforms'],
  ['analytics', 'Analytics'],
  ['dictionary', 'Dictionary'],
  ['models', 'Models'],
  ['settings', 'Settings'],
  ['dashboard', 'Dashboard'],
];

describe('main window', { timeout: 300000 }, () => {
  let world;
  let app;
  let x;
  let win;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      x = world.x;
      writeStore(world, store(Date.now()));
      app = await world.launchApp();
      await settleStartup(app);
      win = await x.findWindow('Corvane');
    },
  );

  /** Chooses the tray menu entry at `position` (1-based; separators are skipped). */
  async function trayOpen(position = OPEN_ENTRY) {
    const icon = await waitFor(() => trayIconCentre(world.env, 'corvane'), {
      what: 'the tray icon in trayer',
    });
    await x.click(icon.x, icon.y);
    const menu = await waitFor(() => x.popupMenu('corvane'), {
      what: 'the tray menu',
    });
    await sleep(200);
    await x.key(...Array(position).fill('Down'), 'Return');
    await x.waitUnmapped(menu);
    await x.waitMapped(win);
  }

  const statValues = () =>
    app.pages.main.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.stat-card')].map((c) => [
          c.querySelector('.stat-label').textContent,
          c.querySelector('.stat-value').textContent,
        ]),
      ),
    );

  test('the title bar hides the window; the tray opens it on the Dashboard with the counts', async () => {
    await clickElement(world, app, win, '.titlebar-button.close');
    await x.waitUnmapped(win);
    await trayOpen();
    assert.equal(await pageTitle(app), 'Dashboard');
    assert.deepEqual(await statValues(), {
      'Transcriptions this week': '2',
      'AI queries this week': '3',
      'Transforms this week': '1',
      'Total items': '6',
    });
    const subtitle = await app.pages.main.$eval('.page-subtitle', (e) => e.textContent);
    assert.equal(subtitle, 'Welcome back, Alice');
  });

  test('each sidebar entry shows its page', async () => {
    for (const [id, title] of SIDEBAR) {
      await clickElement(world, app, win, `.sidebar [data-page="${id}"]`);
      await waitPage(app, title);
      const current = await app.pages.main.$eval('[aria-current="page"]', (e) => e.dataset.page);
      assert.equal(current, id);
    }
  });

  test('Close and the tray bring the window back on the same page with its state', async () => {
    await clickElement(world, app, win, '.sidebar [data-page="analytics"]');
    await waitPage(app, 'Analytics');
    await clickElement(world, app, win, '.app-row', 'Slack');
    const expanded = () =>
      app.pages.main.evaluate(
        () => document.querySelector('.app-row[aria-expanded="true"] .app-label')?.textContent,
      );
    await waitFor(async () => (await expanded()) === 'Slack', {
      what: 'the Slack row expanded',
    });

    await clickElement(world, app, win, '.titlebar-button.close');
    await x.waitUnmapped(win);
    assert.ok(app.proc.running(), 'the process keeps running in the tray');
    await trayOpen();
    assert.equal(await pageTitle(app), 'Analytics');
    assert.equal(await expanded(), 'Slack');
  });

  test('a tray page entry opens the hidden window on that page', async () => {
    await clickElement(world, app, win, '.sidebar [data-page="history"]');
    await waitPage(app, 'Chat History');
    await clickElement(world, app, win, '.titlebar-button.close');
    await x.waitUnmapped(win);
    await trayOpen(ANALYTICS_ENTRY);
    await waitPage(app, 'Analytics');
  });

  test('Minimize minimises; the tray restores the window', async () => {
    await clickElement(world, app, win, '.titlebar-button[aria-label="Minimize"]');
    await waitFor(
      async () => (await x.atoms(win, '_NET_WM_STATE')).includes('_NET_WM_STATE_HIDDEN'),
      {
        what: 'the window minimised',
      },
    );
    await trayOpen();
    await waitFor(
      async () => !(await x.atoms(win, '_NET_WM_STATE')).includes('_NET_WM_STATE_HIDDEN'),
      { what: 'the window restored' },
    );
  });

  test('dragging the title bar moves the window', async () => {
    const before = await x.geometry(win);
    const startX = before.x + 200;
    const startY = before.y + 14;
    await x.mouseMove(startX, startY);
    await x.xdotool('mousedown', 1);
    for (let i = 1; i <= 10; i++) {
      await x.mouseMove(startX - 12 * i, startY + 9 * i);
      await sleep(40);
    }
    await x.xdotool('mouseup', 1);
    // The window manager moves the window as the pointer's motion reaches
    // it: the geometry first seen changed can be part of the way there, so
    // the check waits until it has stopped changing.
    let last = before;
    const moved = await waitFor(
      async () => {
        const g = await x.geometry(win);
        const settled = g.x === last.x && g.y === last.y && (g.x !== before.x || g.y !== before.y);
        last = g;
        return settled ? g : null;
      },
      { what: 'the window moved', intervalMs: 150 },
    );
    assert.ok(Math.abs(moved.x - (before.x - 120)) <= 12, `x ${before.x} → ${moved.x}`);
    assert.ok(Math.abs(moved.y - (before.y + 90)) <= 12, `y ${before.y} → ${moved.y}`);
    assert.equal(await pageTitle(app), 'Analytics');
  });
});
