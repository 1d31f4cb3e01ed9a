// The harness's own tools that later suites lean on: the test editor window
// mirrors what is typed into it, and a world leaves no process behind.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startWorld, editorBinary, markedPids, run, waitFor } from './lib/index.mjs';
import { suiteWorld } from './lib/suite.mjs';

describe('test editor', { timeout: 120000 }, () => {
  let world;

  suiteWorld(
    () => startWorld({ tray: false, sessionBus: false }),
    async (started) => {
      world = started;
    },
    {
      timeout: 60000,
      teardownTimeout: 60000,
    },
  );

  test('typed text reaches its --out file; --select-all makes typing replace the text', async () => {
    const out = path.join(world.home.root, 'editor.txt');
    // The two letters off the US layout get keys of their own before the
    // editor starts. Left to xdotool, each is put on a spare key for its one
    // stroke and taken off again at once, and the editor, reading the new
    // mapping only after that, now and then loses the letter.
    await run(
      'xmodmap',
      ['-e', 'keycode 93 = udiaeresis Udiaeresis', '-e', 'keycode 97 = idiaeresis Idiaeresis'],
      { env: world.env },
    );
    const editor = world.start('editor', editorBinary, [
      '--out',
      out,
      '--text',
      'old words',
      '--select-all',
    ]);
    const id = await world.x.findWindow('Corvane Test Editor');
    await world.x.waitMapped(id);
    await waitFor(() => fs.existsSync(out) && fs.readFileSync(out, 'utf8') === 'old words', {
      what: 'initial text',
    });
    await world.x.xdotool('windowactivate', '--sync', id);
    await world.x.xdotool('type', '--delay', '30', 'new, ünï');
    await waitFor(() => fs.readFileSync(out, 'utf8') === 'new, ünï', {
      timeoutMs: 5000,
      what: 'typed text',
    }).catch(() => {});
    assert.equal(fs.readFileSync(out, 'utf8'), 'new, ünï');
    await editor.stop();
  });
});

describe('world teardown', { timeout: 120000 }, () => {
  test('ends every process the world started, daemons included', async () => {
    const world = await startWorld({ tray: true, keyring: true });
    const marker = world.env.CORVANE_TEST_RUN;
    assert.ok(
      markedPids(marker).length >= 5,
      'Xvfb, openbox, trayer, dbus-daemon, gnome-keyring-daemon',
    );
    const root = world.home.root;
    await world.teardown();
    await waitFor(() => markedPids(marker).length === 0, {
      what: 'no process of the world left',
      timeoutMs: 5000,
    });
    assert.equal(fs.existsSync(root), false);
  });
});
