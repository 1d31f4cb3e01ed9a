// A KDE Plasma Wayland session as the program meets it through the desktop
// portal, with the fake portal (build/bin/fake_portal, the host tests' peer)
// on the world's session bus standing in for xdg-desktop-portal and KWin's
// scripting. The app's windows stay on the X display; there is no Wayland
// compositor to talk to, so the hotkeys come from the portal's global
// shortcuts, the paste goes out as the portal's keyboard calls, and the
// application in front comes from the KWin script the app loads.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appBinary, run, sleep, waitFor } from './lib/index.mjs';
import {
  pillStates,
  readStore,
  recordTimed,
  startDictationWorld,
  storeWithKey,
  vaultLookup,
  waitPillState,
  xClipboard,
  setXClipboard,
} from './lib/dictation-support.mjs';
import { openPage, region, waitText } from './lib/pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SHOTS = path.join(process.env.CORVANE_ARTEFACTS || path.join(here, 'artefacts'), 'screenshots');

const fakePortalBinary = path.join(path.dirname(appBinary), 'fake_portal');
const SPOKEN = 'open vs code now';
const PASTED = 'Open VS Code now.';
const CTRL_V = ['keysym 0xffe3 down', 'keysym 0x76 down', 'keysym 0x76 up', 'keysym 0xffe3 up'];

describe('KDE Plasma session through the desktop portal', { timeout: 300000 }, () => {
  let ctx;
  let app;

  /** One method of the fake portal's test interface, through gdbus on the world's bus. */
  const control = (method, ...args) =>
    run(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.portal.Desktop',
        '--object-path',
        '/org/freedesktop/portal/desktop',
        '--method',
        `org.corvane.test.FakePortal.${method}`,
        ...args,
      ],
      { env: ctx.world.env, timeoutMs: 10000 },
    );
  /** The fake's log: what the app asked of the portal and of KWin, in order. */
  const portalLog = async () => {
    const { stdout } = await control('Log');
    return [...stdout.matchAll(/'((?:[^'\\]|\\.)*)'/g)].map((m) => m[1]);
  };

  suiteWorld(
    () => startDictationWorld({ spoken: SPOKEN }),
    async (started) => {
      ctx = started;
      ctx.world.start('fake-portal', fakePortalBinary, ['--kwin']);
      await waitFor(
        async () =>
          (await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
            '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner',
            'org.freedesktop.portal.Desktop'], { env: ctx.world.env })).stdout.includes('true'),
        { timeoutMs: 10000, what: 'the fake portal on the bus' },
      );
      app = await ctx.launch(storeWithKey('gsk-test-portal'), {
        env: {
          XDG_SESSION_TYPE: 'wayland',
          XDG_CURRENT_DESKTOP: 'KDE',
          // A Wayland session without a compositor this program can use:
          // everything it needs comes through the portal.
          WAYLAND_DISPLAY: 'wayland-corvane-none',
        },
      });
      await waitFor(async () => (await portalLog()).some((l) => l.startsWith('GlobalShortcuts.BindShortcuts')), {
        timeoutMs: 10000,
        what: 'the shortcuts bound',
      });
    },
    { timeout: 180000 },
  );

  test('Settings names the portal backends and the KWin script, and says what to expect', async () => {
    const support = await app.call('main', 'desktop_support');
    assert.equal(support.session, 'wayland');
    assert.equal(support.desktop, 'kde');
    assert.match(support.keys, /org\.freedesktop\.portal\.GlobalShortcuts/);
    assert.match(support.keystrokes, /org\.freedesktop\.portal\.RemoteDesktop/);
    assert.equal(support.foreground, 'KWin script reporting the active window');
    assert.ok(support.limits.some((l) => /toggle/.test(l)), support.limits.join('\n'));
    assert.ok(support.limits.some((l) => /asks whether Corvane may control the keyboard/.test(l)));
    const log = await portalLog();
    assert.ok(log.includes('GlobalShortcuts.BindShortcuts dictation=F8 assistant=F9 transform=F10'), log.join('\n'));
    assert.ok(log.some((l) => /^KWin\.loadScript corvane-foreground-\d+$/.test(l)), log.join('\n'));

    // What the user reads in Settings.
    const main = app.pages.main;
    await openPage(main, 'settings');
    await waitText(main, 'KDE Plasma', region('Desktop integration'));
    const shown = await main.$eval(region('Desktop integration'), (el) => {
      el.scrollIntoView();
      return el.textContent;
    });
    assert.match(shown, /desktop portal global shortcuts/);
    assert.match(shown, /press once to start, again to stop/);
    fs.mkdirSync(SHOTS, { recursive: true });
    await main.screenshot({ path: path.join(SHOTS, 'settings-desktop-kde-portal.png') });
  });

  test('the desktop shortcut held dictates, the paste goes out as the portal keyboard, consent kept', async () => {
    await control('ReportWindow', 'org.kde.kate', '0', 'notes.txt');
    await waitFor(async () => (await app.call('main', 'get_active_app')).exe === 'org.kde.kate', {
      what: 'KWin reporting the editor in front',
    });
    await setXClipboard(ctx.world, 'before');
    await ctx.fake.reset();
    await ctx.fake.dictation(SPOKEN, 'Open vs code now.');
    const count = readStore(ctx.world)?.transcriptions?.length ?? 0;
    await recordTimed(app, 'pill', ['pill-state', 'show-toast']);

    await control('Activate', 'dictation');
    await waitPillState(app, 'recording');
    await sleep(1500);
    await control('Deactivate', 'dictation');
    await waitFor(async () => (await pillStates(app)).includes('processing'), { timeoutMs: 15000 });
    await waitPillState(app, 'idle', { timeoutMs: 20000 });

    await waitFor(async () => (await portalLog()).filter((l) => l.startsWith('keysym')).length >= 4, {
      timeoutMs: 10000,
      what: 'the paste keystrokes',
    });
    const log = await portalLog();
    assert.deepEqual(log.filter((l) => l.startsWith('keysym')), CTRL_V);
    assert.deepEqual(log.filter((l) => l.startsWith('RemoteDesktop.SelectDevices')), [
      'RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=none',
    ]);
    assert.equal(log.filter((l) => l === 'Consent').length, 1);
    assert.equal(await vaultLookup(ctx.world, 'portal_restore_token'), 'token-1');
    const records = readStore(ctx.world)?.transcriptions ?? [];
    assert.equal(records.length, count + 1);
    assert.equal(records[0]?.text, PASTED);
    // The paste went out (nobody reads the clipboard here); the old text comes back.
    await waitFor(async () => (await xClipboard(ctx.world)) === 'before', {
      timeoutMs: 15000,
      what: 'the clipboard put back',
    });
  });
});
