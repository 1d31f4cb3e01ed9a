// The data the dictation relies on, seen from outside the app: without a
// voice key F8 ends with a toast and no request; a key found in clear in the
// store file moves to the vault and is blanked in the file; a store file that
// cannot be read is moved aside and the app starts on its defaults; hotkeys
// stored in the settings are in force from the start.

import { describe, afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, waitFor } from './lib/index.mjs';
import { binding, DEFAULT_HOTKEYS, startEditor } from './lib/keys-support.mjs';
import {
  checkScriptedRequests,
  holdKey,
  pillStates,
  readStore,
  recordTimed,
  startDictationWorld,
  STT_PATH,
  storeFilesText,
  storeWithKey,
  timed,
  vaultClear,
  vaultLookup,
  waitPillState,
} from './lib/dictation-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

describe('dictation data: keys and the store file', { timeout: 400000 }, () => {
  checkScriptedRequests();
  let ctx;
  let world;
  let app;

  suiteWorld(
    () => startDictationWorld(),
    async (started) => {
      ctx = started;
      world = ctx.world;
    },
  );

  afterEach(async () => {
    await app?.stop();
    app = null;
  });

  // With no key, English goes to the offline engine; a language it does not
  // understand has nowhere to go and must say so instead of sending anything.
  test('without a voice key, F8 in German says offline is English only and sends nothing', async () => {
    await vaultClear(world, 'groq_api_key');
    app = await ctx.launch({ settings: { onboardingDone: true, dictationLanguage: 'de' } });
    const editor = await startEditor(world);
    try {
      await editor.focus();
      await ctx.fake.reset();
      await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
      await holdKey(ctx.driver, 'F8', 800);
      await waitFor(async () => (await pillStates(app)).includes('processing'), {
        what: 'processing',
      });
      await waitPillState(app, 'idle');
      const toasts = (await timed(app, 'pill', 'show-toast')).map((e) => e.payload);
      assert.deepEqual(toasts, [
        {
          message: 'Offline dictation is English only — add a key in Models for German',
          status: 'error',
        },
      ]);
      await sleep(500);
      assert.deepEqual(await ctx.fake.received(), []);
      assert.equal(editor.text(), '');
    } finally {
      await editor.close();
    }
  });

  test('a Groq key in clear in the store file moves to the vault and is blanked in the file', async () => {
    const key = `gsk-${crypto.randomUUID()}`;
    app = await ctx.launch(storeWithKey(key));
    await waitFor(async () => (await vaultLookup(world, 'groq_api_key')) === key, {
      what: 'the key in the vault',
    });
    const stored = await waitFor(() => readStore(world)?.settings, {
      what: 'settings in the store file',
    });
    assert.equal(stored.groqApiKey, '');
    assert.equal(stored.onboardingDone, true, 'the rest of the settings kept');
    assert.ok(
      !storeFilesText(world).includes(key),
      'the key is nowhere in the files',
    );
  });

  test('an unreadable store file is moved aside and the app starts on defaults', async () => {
    const garbage = Buffer.concat([
      Buffer.from('{"settings": {"groqApiKey": '),
      crypto.randomBytes(256),
    ]);
    fs.mkdirSync(world.home.appData, { recursive: true });
    for (const name of fs.readdirSync(world.home.appData))
      if (name.includes('.unreadable-')) fs.rmSync(path.join(world.home.appData, name));
    // launch() waits for the main page to leave its loading state.
    app = await ctx.launch(garbage);
    const aside = fs
      .readdirSync(world.home.appData)
      .filter((n) => n.startsWith('corvane-data.json.unreadable-'));
    assert.equal(aside.length, 1, `moved aside: ${aside}`);
    assert.ok(
      fs.readFileSync(path.join(world.home.appData, aside[0])).equals(garbage),
      'kept byte for byte',
    );
    const settings = await app.call('main', 'store_get', {
      path: 'corvane-data.json',
      key: 'settings',
    });
    assert.ok(
      settings === null || settings.onboardingDone === false,
      `settings ${JSON.stringify(settings)}`,
    );
  });

  test('a Dictation hotkey stored in the settings is in force from the start; F8 no longer dictates', async () => {
    const F7 = 118;
    app = await ctx.launch({
      settings: {
        ...storeWithKey().settings,
        hotkeys: { ...DEFAULT_HOTKEYS, transcribe: binding(F7) },
      },
    });
    const editor = await startEditor(world);
    try {
      await editor.focus();
      await ctx.fake.reset();
      await ctx.fake.dictation('open vs code now', 'Open vs code now.');
      await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
      await world.x.waitGrab('F7');
      await holdKey(ctx.driver, 'F7', 1200);
      await editor.waitText('Open VS Code now.', 15000);
      await waitPillState(app, 'idle', { after: 1 });

      await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
      assert.equal(await world.x.grabbed('F8'), false, 'F8 is no longer grabbed');
      await holdKey(ctx.driver, 'F8', 800);
      await sleep(1500);
      assert.deepEqual(await pillStates(app), [], 'F8 started nothing');
      assert.equal((await ctx.fake.on(STT_PATH)).length, 1, 'one upload, from F7');
      assert.equal(editor.text(), 'Open VS Code now.');
    } finally {
      await editor.close();
    }
  });
});
