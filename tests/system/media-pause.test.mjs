// Other audio paused while recording, through the real app and real MPRIS
// players on the world's private session bus: a dictation pauses the
// player that plays and resumes it at the end, and never touches one the
// user had paused, nor one the user played and paused again meanwhile; an
// app killed mid-recording leaves its note in the data
// folder, and the next start plays the player again.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, waitFor } from './lib/index.mjs';
import {
  checkScriptedRequests,
  freshTarget,
  holdKey,
  startDictationWorld,
  storeWithKey,
  waitPillState,
} from './lib/dictation-support.mjs';
import { startEditor } from './lib/keys-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PLAYER = path.join(here, 'lib', 'mpris-player.py');

describe('other audio paused while recording', { timeout: 600000 }, () => {
  checkScriptedRequests();
  let ctx;
  let world;
  let app;
  let fake;
  let editor;

  const store = () => {
    const s = storeWithKey();
    s.settings.pauseMediaWhileRecording = true;
    return s;
  };

  suiteWorld(
    () => startDictationWorld({ spoken: 'hello there' }),
    async (started) => {
      ctx = started;
      ({ world, fake } = ctx);
      app = await ctx.launch(store());
    },
    { timeout: 180000 },
  );

  // A player on the bus; history() is every status it went through.
  async function startPlayer(name, status) {
    const file = path.join(world.home.root, `${name}-${Date.now()}.status`);
    const proc = world.start(name, '/usr/bin/python3', [PLAYER, name, status, file], {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    const history = () =>
      fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
    await waitFor(() => history().length > 0, { what: `player ${name} on the bus` });
    await sleep(200); // its name is owned once the object is there
    return {
      history,
      status: () => history().at(-1),
      /** The user presses the player's own button. */
      press: (next) => proc.child.stdin.write(`${next}\n`),
      stop: () => proc.stop('SIGTERM', 2000),
    };
  }

  const noted = () => path.join(world.home.appData, 'paused-players.json');

  test('a dictation pauses the playing player and resumes it; a paused one is left alone', async () => {
    editor = await freshTarget(ctx, app, editor, () => startEditor(world, { text: '' }));
    const music = await startPlayer('music', 'Playing');
    const podcast = await startPlayer('podcast', 'Paused');
    try {
      await fake.dictation('hello there', 'Hello there.');
      const down = ctx.driver.down('F8');
      await down;
      await waitFor(() => music.status() === 'Paused', { what: 'the music paused' });
      assert.ok(fs.existsSync(noted()), 'what was paused is noted in the data folder');
      await sleep(800);
      await ctx.driver.up('F8');
      await editor.waitText('Hello there.', 15000);
      await waitPillState(app, 'idle', { timeoutMs: 20000 });
      await waitFor(() => music.status() === 'Playing', { what: 'the music playing again' });
      assert.deepEqual(music.history(), ['Playing', 'Paused', 'Playing']);
      assert.deepEqual(podcast.history(), ['Paused'], 'the paused player got no Play');
      await waitFor(() => !fs.existsSync(noted()), { what: 'the note removed' });
    } finally {
      await music.stop();
      await podcast.stop();
    }
  });

  test('a player the user plays during the recording is theirs: it is not resumed', async () => {
    const music = await startPlayer('radio1', 'Playing');
    try {
      await fake.dictation('hello there', 'Hello again.');
      await editor.focus();
      await ctx.driver.down('F8');
      await waitFor(() => music.status() === 'Paused', { what: 'the radio paused' });
      music.press('Playing');
      await sleep(300);
      music.press('Paused'); // and paused again, by the user
      await sleep(500);
      await ctx.driver.up('F8');
      await editor.waitText('Hello there.Hello again.', 15000);
      await waitPillState(app, 'idle', { timeoutMs: 20000 });
      await sleep(500);
      assert.deepEqual(music.history(), ['Playing', 'Paused', 'Playing', 'Paused']);
    } finally {
      await music.stop();
    }
  });

  test('an app killed mid-recording leaves the player paused only until its next start', async () => {
    const music = await startPlayer('radio', 'Playing');
    try {
      await editor.focus();
      await ctx.driver.down('F8');
      await waitFor(() => music.status() === 'Paused', { what: 'the radio paused' });
      await app.kill9();
      await ctx.driver.up('F8');
      assert.ok(fs.existsSync(noted()), 'the note survives the crash');
      await sleep(500);
      assert.equal(music.status(), 'Paused');

      app = await ctx.launch(undefined);
      await waitFor(() => music.status() === 'Playing', {
        what: 'the radio playing again after the start',
      });
      assert.ok(!fs.existsSync(noted()));
      assert.deepEqual(music.history(), ['Playing', 'Paused', 'Playing']);
    } finally {
      await music.stop();
    }
  });
});
