// Keystroke injection and the foreground probe through the real app: the
// page's clipboard and simulate_* commands against the test editor in front,
// and get_active_app against windows of known programs.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startWorld, sleep, waitFor } from './lib/index.mjs';
import {
  HOTKEY_EVENTS,
  eventCounts,
  focusWindow,
  recordEvents,
  startEditor,
  settleStartup,
  startKeyProbe,
} from './lib/keys-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const SELECTION = 'Selected line — ünïcødé ✓ 𝄞';

describe('keystroke injection and foreground probe', { timeout: 300000 }, () => {
  let world;
  let app;
  let x;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      x = world.x;
      app = await world.launchApp();
      await settleStartup(app);
    },
  );

  test('simulate_paste types the clipboard text into the focused editor and starts no hotkey', async () => {
    const editor = await startEditor(world, { text: 'start: ' });
    try {
      await editor.focus();
      const text = 'pasted — ünïcødé ✓ 𝄞\nsecond line';
      assert.equal(await app.call('main', 'clipboard_write_text', { text }), null);
      await recordEvents(app, 'main', HOTKEY_EVENTS);
      assert.equal(await app.call('main', 'simulate_paste'), null);
      await editor.waitText(`start: ${text}`);
      await sleep(300);
      assert.deepEqual(
        Object.values(await eventCounts(app, 'main', HOTKEY_EVENTS)),
        [0, 0, 0, 0, 0, 0],
      );
    } finally {
      await editor.close();
    }
  });

  test('simulate_copy puts the editor selection on the clipboard', async () => {
    const editor = await startEditor(world, { text: SELECTION, selectAll: true });
    try {
      await editor.focus();
      await app.call('main', 'clipboard_write_text', { text: 'before' });
      assert.equal(await app.call('main', 'simulate_copy'), null);
      await waitFor(async () => (await app.call('main', 'clipboard_read_text')) === SELECTION, {
        what: 'the selection on the clipboard',
      });
      assert.equal(editor.text(), SELECTION, 'the copy left the text alone');
    } finally {
      await editor.close();
    }
  });

  // The Transform flow copies the selection as soon as "transform-start"
  // arrives, while the user still holds the key. The key is kept from the
  // editor by a key grab, and the copy must still reach the editor.
  // While a grabbed key is down the X server would deliver every key event,
  // the injected Ctrl+C included, to the grabbing client; the hook lets go of
  // that grab once it has taken the press.
  test('simulate_copy while the Transform key is held still copies the selection', async () => {
    const editor = await startEditor(world, { text: SELECTION, selectAll: true });
    try {
      await editor.focus();
      await app.call('main', 'clipboard_write_text', { text: 'before' });
      await recordEvents(app, 'main', ['transform-start', 'transform-stop']);
      await x.keyDown('F10');
      try {
        await app.waitEvent('main', 'transform-start');
        assert.equal(await app.call('main', 'simulate_copy'), null);
        // Read while the key is held: once released, the transform flow
        // (which copies on the press as well) puts the old clipboard back.
        await waitFor(async () => (await app.call('main', 'clipboard_read_text')) === SELECTION, {
          what: 'the selection on the clipboard while F10 is held',
        });
      } finally {
        await x.keyUp('F10');
      }
      await app.waitEvent('main', 'transform-stop');
      assert.equal(editor.text(), SELECTION);
    } finally {
      await editor.close();
    }
  });

  test('the shortcuts reach the window in front key by key', async () => {
    const probe = await startKeyProbe(world);
    try {
      await probe.focus();
      const cases = [
        ['simulate_paste', ['+Control_L', '+v', '-v', '-Control_L']],
        ['simulate_paste_plain', ['+Control_L', '+Shift_L', '+V', '-V', '-Shift_L', '-Control_L']],
        ['simulate_copy', ['+Control_L', '+c', '-c', '-Control_L']],
      ];
      for (const [command, expected] of cases) {
        probe.clear();
        assert.equal(await app.call('main', command), null);
        const seen = await waitFor(
          () => {
            const keys = probe.keys();
            return keys.length >= expected.length ? keys : null;
          },
          { what: `${command} at the probe` },
        );
        await sleep(200);
        assert.deepEqual(
          probe.keys().map((k) => `${k.type === 'KeyPress' ? '+' : '-'}${k.key}`),
          expected,
          `${command}: ${JSON.stringify(seen)}`,
        );
      }
    } finally {
      await probe.proc.stop('SIGTERM', 2000);
    }
  });

  test('get_active_app names the program and title of the window in front', async () => {
    const editor = await startEditor(world);
    try {
      const main = await x.findWindow('Corvane');
      const cases = [
        [
          'the test editor',
          editor.id,
          { exe: 'corvane-test-editor', title: 'Corvane Test Editor' },
          /^corvane-test-editor$/i,
        ],
        [
          'the main window (the app itself)',
          main,
          { exe: 'corvane', title: 'Corvane' },
          /^corvane$/i,
        ],
      ];
      for (const [what, id, expected, windowClass] of cases) {
        await focusWindow(x, id);
        const { windowClass: seen, ...probed } = await app.call('main', 'get_active_app');
        assert.deepEqual(probed, expected, what);
        // WM_CLASS, which paste rules may name instead of the program.
        assert.match(seen, windowClass, what);
      }
    } finally {
      await editor.close();
    }
  });

  // Looking for a pid the probe climbs towards the window manager's frame;
  // the title must still come from the window in front.
  test('get_active_app of a window without a pid: program unknown, title still read', async () => {
    const probe = await startKeyProbe(world); // xev sets no _NET_WM_PID
    try {
      await probe.focus();
      assert.deepEqual(await app.call('main', 'get_active_app'), {
        exe: 'unknown',
        title: 'Corvane Key Probe',
        windowClass: '',
      });
    } finally {
      await probe.proc.stop('SIGTERM', 2000);
    }
  });
});
