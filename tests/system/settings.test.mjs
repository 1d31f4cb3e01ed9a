// The Settings page in the real app: a shortcut captured in the page moves
// the global grab (and the keys pressed while capturing start nothing);
// switching the pill off hides it at once; "Wipe all data" ends on the
// onboarding with empty store files, no keyring items and no autostart entry;
// the start-at-login entry starts this very program.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor } from './lib/index.mjs';
import {
  focusWindow,
  recordEvents,
  eventCounts,
  startKeyProbe,
  HOTKEY_EVENTS,
} from './lib/keys-support.mjs';
import { readStore, startDictationWorld, vaultLookup } from './lib/dictation-support.mjs';
import { clickButton, openPage, waitText } from './lib/pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const ACCOUNTS = ['groq_api_key', 'openai_api_key', 'gemini_api_key', 'openrouter_api_key'];

describe('settings page', { timeout: 600000 }, () => {
  let ctx;
  let app;
  let page;
  let mainWindow;

  suiteWorld(
    () => startDictationWorld(),
    async (started) => {
      ctx = started;
      app = await ctx.launch({
        settings: {
          onboardingDone: true,
          name: 'Ana',
          autoStart: true,
          groqApiKey: 'gsk-settings',
        },
        transcriptions: [],
      });
      page = app.pages.main;
      mainWindow = await ctx.world.x.findWindow('Corvane');
      await openPage(page, 'settings');
    },
    { timeout: 180000 },
  );

  const x = () => ctx.world.x;
  const settings = () => readStore(ctx.world)?.settings ?? {};
  const hold = async (...keys) => {
    for (const k of keys) await x().xdotool('keydown', k);
    for (const k of [...keys].reverse()) await x().xdotool('keyup', k);
  };

  test('capturing Shift+F11 for Transform moves the global grab; the captured keys start nothing', async () => {
    await focusWindow(x(), mainWindow);
    await recordEvents(app, 'main', HOTKEY_EVENTS);
    await page.evaluate(() => {
      window.__pressesSeen = 0;
      window.__corvane.listen('transform-start', () => window.__pressesSeen++);
    });
    await clickButton(page, 'Transform selection shortcut: F10');
    await waitText(page, 'Press keys…');
    await hold('shift', 'F11');
    await waitFor(
      () =>
        page.$eval(
          '[aria-label^="Transform selection shortcut:"]',
          (b) => b.textContent === 'Shift + F11',
        ),
      { what: 'the captured binding shown' },
    );
    await waitFor(
      () => settings().hotkeys?.transform?.vk === 122 && settings().hotkeys.transform.shift,
      {
        what: 'the binding stored',
      },
    );
    // Nothing started while the page captured: no recording, no transform.
    assert.equal(
      await page.evaluate(() => document.querySelector('[data-state="recording"]')),
      null,
    );
    // The hook moves its grab on its own thread: wait until it has.
    await x().waitGrab('F11', 1);
    await x().waitGrab('F10', 0, false);

    const probe = await startKeyProbe(ctx.world);
    await probe.focus();
    probe.clear();
    const before = await eventCounts(app, 'main', HOTKEY_EVENTS);
    await hold('shift', 'F11');
    await x().xdotool('key', 'F10');
    await waitFor(() => probe.keys().some((k) => k.key === 'F10' && k.type === 'KeyRelease'), {
      what: 'F10 reaching the window in front',
    });
    const seen = probe.keys();
    // The press is kept from the window (the hook lets its grab go once it
    // has the press, so the release may pass).
    assert.deepEqual(
      seen.filter((k) => k.key === 'F11' && k.type === 'KeyPress'),
      [],
      `Shift+F11 is kept from the window: ${JSON.stringify(seen)}`,
    );
    const after = await eventCounts(app, 'main', HOTKEY_EVENTS);
    assert.equal(after['transform-start'] - before['transform-start'], 1);
    await probe.proc.stop('SIGTERM', 2000);
  });

  test('switching the recording pill off hides it at once', async () => {
    await focusWindow(x(), mainWindow);
    await x().waitMapped(ctx.pillWindow);
    await page.click('[aria-label="Toggle recording pill"]');
    await waitFor(() => settings().showRecordingIndicator === false, { what: 'the switch stored' });
    await x().waitUnmapped(ctx.pillWindow);
  });

  test('start at login: the entry starts this program, and autostart_is_enabled follows it', async () => {
    const entry = path.join(ctx.world.home.config, 'autostart', 'com.corvane.desktop.desktop');
    const enabled = () => app.call('main', 'autostart_is_enabled');
    // Stored as on: applied at start-up.
    await waitFor(() => fs.existsSync(entry), { what: 'the autostart entry' });
    assert.equal(await enabled(), true);
    // The Exec value read back (string escapes, then the quoting) is the running program.
    const exec = /^Exec=(.*)$/m.exec(fs.readFileSync(entry, 'utf8'))?.[1] ?? '';
    const unquoted = /^"(.*)"$/.exec(exec)?.[1] ?? exec;
    const program = unquoted.replace(/\\(.)/g, '$1').replace(/\\(.)/g, '$1');
    assert.equal(program, fs.realpathSync(`/proc/${app.pid}/exe`), `Exec=${exec}`);

    fs.rmSync(entry);
    assert.equal(await enabled(), false, 'an entry removed by the user is reported off');
    assert.equal(await app.call('main', 'autostart_disable'), null);
    assert.equal(await enabled(), false);
    assert.equal(await app.call('main', 'autostart_enable'), null);
    assert.ok(fs.existsSync(entry));
    assert.equal(await enabled(), true);
  });

  test('"Wipe all data" ends on the onboarding with nothing left', async () => {
    const autostart = path.join(ctx.world.home.config, 'autostart');
    const entries = () => (fs.existsSync(autostart) ? fs.readdirSync(autostart) : []);
    assert.ok(entries().length > 0, 'an autostart entry before the wipe');
    assert.equal(await vaultLookup(ctx.world, 'groq_api_key'), 'gsk-settings');
    // What earlier runs may have left: a store file moved aside as
    // unreadable, a clip that does not parse, a store file no page knows.
    const data = ctx.world.home.appData;
    await app.call('main', 'failed_clip_save', {
      name: 'kept',
      time: Date.now(),
      profile: 'generic',
      durationMs: 900,
      mimeType: 'audio/webm',
      audio: 'GkXfow==',
    });
    const leftovers = [
      'corvane-data.json.unreadable-20260101T000000Z',
      'failed-clips/broken.json',
      'system-test-kill.json',
    ];
    for (const name of leftovers) fs.writeFileSync(path.join(data, name), '{"transcriptions": [');

    await clickButton(page, 'Wipe all data');
    await clickButton(page, 'Cancel');
    assert.equal(settings().name, 'Ana');
    await clickButton(page, 'Wipe all data');
    await clickButton(page, 'Yes, wipe everything');

    // The page reloads and starts again on the onboarding.
    await waitFor(
      () =>
        app.pages.main
          .$('.ob-card')
          .then(Boolean)
          .catch(() => false),
      {
        timeoutMs: 30000,
        what: 'the onboarding after the reload',
      },
    );
    const store = readStore(ctx.world);
    assert.ok(!store?.settings?.onboardingDone, `store after the wipe: ${JSON.stringify(store)}`);
    assert.equal(store?.transcriptions, undefined);
    const remaining = fs.readdirSync(data);
    assert.ok(
      // What the reloaded page may have written since: the data store's two files.
      remaining.every((name) => ['corvane-data.json', 'corvane-data.json.journal'].includes(name)),
      `left in the data folder: ${remaining}`,
    );
    for (const account of ACCOUNTS)
      assert.equal(await vaultLookup(ctx.world, account), '', account);
    await waitFor(() => entries().length === 0, { what: 'the autostart entry removed' });
    const catalog = path.join(ctx.world.home.appData, 'openrouter-catalog.json');
    if (fs.existsSync(catalog)) assert.deepEqual(JSON.parse(fs.readFileSync(catalog, 'utf8')), {});
  });
});
