// KDE Plasma and GNOME Wayland sessions as the program meets them through
// the desktop portal, with the fake portal (build/bin/fake_portal, the host
// tests' peer) on the world's session bus standing in for xdg-desktop-portal,
// KWin's scripting (KDE) and the accessibility bus (GNOME). The app's windows
// stay on the X display; there is no Wayland compositor to talk to, so the
// hotkeys come from the portal's global shortcuts (KDE) or from the desktop's
// custom shortcuts running `corvane-hotkey … toggle` (GNOME, whose portal has
// none), the paste goes out as the portal's keyboard calls, and the
// application in front comes from the KWin script or the accessibility
// events.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appBinary, hotkeyBinary, run, sleep, waitFor } from './lib/index.mjs';
import {
  pillStates,
  readStore,
  recordTimed,
  setXClipboard,
  startDictationWorld,
  storeWithKey,
  vaultLookup,
  waitPillState,
  xClipboard,
} from './lib/dictation-support.mjs';
import { openPage, region, waitText } from './lib/pages-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SHOTS = path.join(process.env.CORVANE_ARTEFACTS || path.join(here, 'artefacts'), 'screenshots');

const fakePortalBinary = path.join(path.dirname(appBinary), 'fake_portal');
const SPOKEN = 'open vs code now';
const PASTED = 'Open VS Code now.';
const CTRL_V = ['keysym 0xffe3 down', 'keysym 0x76 down', 'keysym 0x76 up', 'keysym 0xffe3 up'];

/**
 * The suite's world: the dictation world, the fake portal with `fakeArgs`,
 * and the app told it runs on a Wayland session of `desktop` (with no
 * compositor it could use: everything comes through the bus). Returns the
 * suite's handles, filled in once the hooks ran.
 */
function portalSession(desktop, fakeArgs) {
  const s = { ctx: null, app: null };
  const gdbus = (dest, objectPath, method, ...args) =>
    run('gdbus', ['call', '--session', '--dest', dest, '--object-path', objectPath, '--method', method, ...args], {
      env: s.ctx.world.env,
      timeoutMs: 10000,
    });
  /** One method of the fake portal's test interface. */
  s.control = (method, ...args) =>
    gdbus('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop', `org.corvane.test.FakePortal.${method}`, ...args);
  /** The fake's log: what the app asked of it, in order. */
  s.log = async () => {
    const { stdout } = await s.control('Log');
    return [...stdout.matchAll(/'((?:[^'\\]|\\.)*)'/g)].map((m) => m[1]);
  };
  s.keysyms = async () => (await s.log()).filter((l) => l.startsWith('keysym'));

  /** A dictation between `start()` and `stop()`; the record it stored. */
  s.dictate = async (start, stop) => {
    const { ctx, app } = s;
    await setXClipboard(ctx.world, 'before');
    await ctx.fake.reset();
    await ctx.fake.dictation(SPOKEN, 'Open vs code now.');
    const count = readStore(ctx.world)?.transcriptions?.length ?? 0;
    const sent = (await s.keysyms()).length;
    await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
    await start();
    await waitPillState(app, 'recording');
    await sleep(1500);
    await stop();
    await waitFor(async () => (await pillStates(app)).includes('processing'), { timeoutMs: 15000 });
    await waitPillState(app, 'idle', { timeoutMs: 20000 });
    await waitFor(async () => (await s.keysyms()).length >= sent + 4, {
      timeoutMs: 10000,
      what: 'the paste keystrokes',
    });
    assert.deepEqual((await s.keysyms()).slice(sent), CTRL_V);
    const records = readStore(ctx.world)?.transcriptions ?? [];
    assert.equal(records.length, count + 1);
    assert.equal(records[0]?.text, PASTED);
    // The paste went out (nobody reads the clipboard here); the old text comes back.
    await waitFor(async () => (await xClipboard(ctx.world)) === 'before', {
      timeoutMs: 15000,
      what: 'the clipboard put back',
    });
  };

  suiteWorld(
    () => startDictationWorld({ spoken: SPOKEN }),
    async (started) => {
      s.ctx = started;
      started.world.start('fake-portal', fakePortalBinary, fakeArgs);
      await waitFor(
        async () =>
          (
            await gdbus(
              'org.freedesktop.DBus',
              '/org/freedesktop/DBus',
              'org.freedesktop.DBus.NameHasOwner',
              'org.freedesktop.portal.Desktop',
            )
          ).stdout.includes('true'),
        { timeoutMs: 10000, what: 'the fake portal on the bus' },
      );
      s.app = await started.launch(storeWithKey(`gsk-test-portal-${desktop}`), {
        env: { XDG_SESSION_TYPE: 'wayland', XDG_CURRENT_DESKTOP: desktop, WAYLAND_DISPLAY: 'wayland-corvane-none' },
      });
    },
    { timeout: 180000 },
  );
  return s;
}

describe('KDE Plasma session through the desktop portal', { timeout: 300000 }, () => {
  const s = portalSession('KDE', ['--kwin']);

  test('Settings names the portal backends and the KWin script, and says what to expect', async () => {
    await waitFor(async () => (await s.log()).some((l) => l.startsWith('GlobalShortcuts.BindShortcuts')), {
      what: 'the shortcuts bound',
    });
    const support = await s.app.call('main', 'desktop_support');
    assert.equal(support.session, 'wayland');
    assert.equal(support.desktop, 'kde');
    assert.match(support.keys, /org\.freedesktop\.portal\.GlobalShortcuts/);
    assert.match(support.keystrokes, /org\.freedesktop\.portal\.RemoteDesktop/);
    assert.equal(support.foreground, 'KWin script reporting the active window');
    assert.ok(support.limits.some((l) => /toggle/.test(l)), support.limits.join('\n'));
    assert.ok(support.limits.some((l) => /asks whether Corvane may control the keyboard/.test(l)));
    const log = await s.log();
    assert.ok(log.includes('GlobalShortcuts.BindShortcuts dictation=F8 assistant=F9 transform=F10'), log.join('\n'));
    assert.ok(log.some((l) => /^KWin\.loadScript corvane-foreground-\d+$/.test(l)), log.join('\n'));

    // What the user reads in Settings.
    const main = s.app.pages.main;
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
    await s.control('ReportWindow', 'org.kde.kate', '0', 'notes.txt');
    await waitFor(async () => (await s.app.call('main', 'get_active_app')).exe === 'org.kde.kate', {
      what: 'KWin reporting the editor in front',
    });
    await s.dictate(
      () => s.control('Activate', 'dictation'),
      () => s.control('Deactivate', 'dictation'),
    );
    const log = await s.log();
    assert.deepEqual(
      log.filter((l) => l.startsWith('RemoteDesktop.SelectDevices')),
      ['RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=none'],
    );
    assert.equal(log.filter((l) => l === 'Consent').length, 1);
    assert.equal(await vaultLookup(s.ctx.world, 'portal_restore_token'), 'token-1');
  });
});

describe('GNOME session through the desktop portal', { timeout: 300000 }, () => {
  const s = portalSession('GNOME', ['--no-global-shortcuts', '--atspi']);
  const toggle = () =>
    run(hotkeyBinary, ['dictation', 'toggle'], { env: s.ctx.world.env, timeoutMs: 10000 });

  test('Settings: custom shortcuts with toggle, the portal keyboard, the accessibility events', async () => {
    const support = await s.app.call('main', 'desktop_support');
    assert.equal(support.desktop, 'gnome');
    assert.equal(support.keys, 'desktop shortcuts running corvane-hotkey');
    assert.match(support.keystrokes, /org\.freedesktop\.portal\.RemoteDesktop/);
    assert.equal(support.foreground, 'accessibility events (AT-SPI2)');
    assert.ok(support.limits.some((l) => /bind each hotkey with "toggle"/.test(l)), support.limits.join('\n'));
    assert.ok(!(await s.log()).some((l) => l.startsWith('GlobalShortcuts')));
  });

  test('corvane-hotkey toggles a dictation; the paste goes out as the portal keyboard', async () => {
    // An application reporting its window's activation on the accessibility bus.
    await s.control('EmitWindowActivate', 'Budget.ods');
    await waitFor(async () => (await s.app.call('main', 'get_active_app')).title === 'Budget.ods', {
      what: 'the accessibility event seen',
    });
    assert.equal((await s.app.call('main', 'get_active_app')).exe, 'fake_portal');
    await s.dictate(toggle, toggle);
  });
});
