// Paste methods per application through the real app: a Shift+Insert rule
// pastes dictated text into xterm (which pastes PRIMARY, and has no Ctrl+V)
// and puts both the clipboard and PRIMARY back; a "Type the text" rule types
// a sentence beyond ASCII into the test editor key by key and never touches
// the clipboard; Transform over a line selected in xterm, where Ctrl+C
// copies nothing, rewrites the PRIMARY selection the terminal owns.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { run, sleep, waitFor } from './lib/index.mjs';
import { openPage, region } from './lib/pages-support.mjs';
import { startEditor } from './lib/keys-support.mjs';
import {
  CHAT_PATH,
  checkScriptedRequests,
  freshTarget,
  holdKey,
  readStore,
  startDictationWorld,
  storeWithKey,
  STT_PATH,
  waitPillState,
  xClipboard,
} from './lib/dictation-support.mjs';
import { startTerminal } from './lib/terminal-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const OUT = path.join(process.env.CORVANE_ARTEFACTS || path.join(here, 'artefacts'), 'screenshots');
const SENTENCE = 'Grüße, café — naïve';
const LINE = 'echo hello world';

async function xPrimary(world) {
  const r = await run('xclip', ['-o', '-selection', 'primary'], {
    env: world.env,
    timeoutMs: 5000,
  }).catch(() => ({ stdout: null }));
  return r.stdout;
}

async function setXPrimary(world, text) {
  await run('xclip', ['-i', '-selection', 'primary'], {
    env: world.env,
    input: text,
    timeoutMs: 5000,
  });
  await waitFor(async () => (await xPrimary(world)) === text, {
    what: 'PRIMARY set by xclip',
  });
}

describe('paste methods per application', { timeout: 600000 }, () => {
  checkScriptedRequests();
  let ctx;
  let world;
  let app;
  let fake;
  let target;

  suiteWorld(
    () => startDictationWorld({ spoken: 'make it loud' }),
    async (started) => {
      ctx = started;
      ({ world, fake } = ctx);
      const store = storeWithKey();
      store.settings.pasteRules = [
        { app: 'xterm', method: 'shift_insert' },
        { app: 'corvane-test-editor', method: 'type' },
      ];
      app = await ctx.launch(store);
    },
    { timeout: 180000 },
  );

  const xterm = () => startTerminal(world, { line: LINE, emulator: 'xterm' });

  async function sessionEnded() {
    return waitPillState(app, 'idle', { timeoutMs: 20000 });
  }

  test('a Shift+Insert rule pastes into xterm through PRIMARY and puts both selections back', async () => {
    target = await freshTarget(ctx, app, target, xterm);
    await setXPrimary(world, 'primary before');
    await target.focus();
    await fake.dictation('make it loud', 'git status');
    await holdKey(ctx.driver, 'F8', 1200);
    await target.waitReceived('git status');
    await sessionEnded();
    assert.equal(target.received(), 'git status', 'exactly the text, no control bytes');
    await waitFor(async () => (await xClipboard(world)) === 'before', {
      what: 'the clipboard put back',
    });
    await waitFor(async () => (await xPrimary(world)) === 'primary before', {
      what: 'PRIMARY put back',
    });
    const [record] = readStore(world).transcriptions;
    assert.equal(record.target, 'xterm');
  });

  test('Transform rewrites the line selected in xterm, taken from PRIMARY', async () => {
    target = await freshTarget(ctx, app, target, xterm);
    await fake.script([
      { path: STT_PATH, json: { text: 'make it loud' } },
      {
        path: CHAT_PATH,
        sse: [{ choices: [{ delta: { content: 'ECHO HELLO WORLD' } }] }, '[DONE]'],
      },
    ]);
    await target.selectFirstLine();
    await holdKey(ctx.driver, 'F10', 1500);
    await target.waitReceived('ECHO HELLO WORLD');
    await sessionEnded();
    assert.equal(target.received(), 'ECHO HELLO WORLD', 'no interrupt: no copy shortcut was sent');
    const [chat] = await fake.on(CHAT_PATH);
    assert.match(chat.json.messages[1].content, /^SELECTION:\necho hello world\n\nINSTRUCTION:\n/);
    const rec = await waitFor(() => readStore(world)?.transforms?.[0], {
      what: 'the transform record',
    });
    assert.equal(rec.resultText, 'ECHO HELLO WORLD');
  });

  test('"Type the text" types a sentence beyond ASCII and leaves the clipboard alone', async () => {
    target = await freshTarget(ctx, app, target, () => startEditor(world, { text: '' }));
    // xclip serves "before" until someone else takes the clipboard.
    const owner = await run('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], {
      env: world.env,
    });
    assert.ok(owner.stdout);
    await fake.dictation('make it loud', SENTENCE);
    await holdKey(ctx.driver, 'F8', 1200);
    await target.waitText(SENTENCE, 15000);
    await sessionEnded();
    assert.equal(await xClipboard(world), 'before');
    const xclipAlive = await run('pgrep', ['-x', 'xclip'], {
      env: world.env,
    }).then(
      (r) => r.stdout.trim() !== '',
      () => false,
    );
    assert.ok(xclipAlive, 'the clipboard stayed with the program that held it');
  });

  test('Settings shows the rules and the recent targets of the section', async () => {
    await target?.close().catch(() => {});
    target = null;
    const page = app.pages.main;
    await openPage(page, 'settings');
    const section = await waitFor(() => page.$(region('Paste method')), {
      what: 'the Paste method section',
    });
    const selects = await page.$$eval(`${region('Paste method')} select`, (all) =>
      all.map((s) => [s.getAttribute('aria-label'), s.value]),
    );
    assert.deepEqual(selects, [
      ['Paste method for xterm', 'shift_insert'],
      ['Paste method for corvane-test-editor', 'type'],
      ['Paste method for the new rule', 'ctrl_v'],
    ]);
    await section.evaluate((el) => el.scrollIntoView({ block: 'center' }));
    await sleep(400);
    fs.mkdirSync(OUT, { recursive: true });
    await page.screenshot({ path: path.join(OUT, 'settings-paste-method-window.png') });
  });
});
