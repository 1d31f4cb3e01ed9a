// A Wayland session end to end: headless sway run as an unprivileged user,
// the app's windows on XWayland, a native Wayland window as the target (the
// test editor on the toolkit's wayland platform). F8 and F10 are bound in
// sway's configuration to `corvane-hotkey … press/release` (the fast sender) and pressed
// with wtype; the keystrokes reach the native window through the virtual
// keyboard, the clipboard goes through data control, the application in
// front comes from sway's tree.

import { describe, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { appBinary, hotkeyBinary, run, waitFor } from './lib/index.mjs';
import {
  checkScriptedRequests,
  CHAT_PATH,
  pillStates,
  recordTimed,
  STT_PATH,
  waitPillState,
} from './lib/dictation-support.mjs';
import { hotkeyBindings, startSwayDictation, swayMissing, userBinary } from './lib/sway.mjs';
import { suiteWorld } from './lib/suite.mjs';

const KEY = 'gsk-test-wayland';
const SPOKEN = 'open vs code now';
const PASTED = 'Open VS Code now.'; // polished, with the default dictionary's spelling
const SENTENCE = 'hey can u send me the report by tomorrow thx';
const REWRITTEN = 'Could you please send me the report by tomorrow? Thank you.';
const EDITOR_APP_ID = 'corvane-test-editor';

const missing = swayMissing();

describe('wayland session (sway)', { timeout: 600000, skip: missing ?? false }, () => {
  checkScriptedRequests();
  let ctx;
  let session;
  let fake;
  let app;
  let editor;

  suiteWorld(
    async () => {
      ctx = await startSwayDictation({
        key: KEY,
        spoken: SPOKEN,
        config: [...hotkeyBindings('F8', 'dictation'), ...hotkeyBindings('F10', 'transform')],
      });
      ({ session, fake, app } = ctx);
      return { teardown: () => ctx.stop() };
    },
    null,
    { timeout: 180000, teardownTimeout: 60000 },
  );

  beforeEach(async () => {
    await editor?.close().catch(() => {});
    editor = null;
    await fake.reset();
    await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
  });

  test('Settings learns the Wayland backends in force', async () => {
    const support = await app.call('main', 'desktop_support');
    assert.equal(support.session, 'wayland');
    assert.equal(support.desktop, 'sway');
    assert.match(support.keystrokes, /zwp_virtual_keyboard_v1/);
    assert.match(support.clipboard, /zwlr_data_control_v1/);
    assert.equal(support.foreground, 'sway IPC');
    assert.deepEqual(support.limits, []);
  });

  test('F8 held over a native window types the polished text there and puts the clipboard back', async () => {
    editor = await ctx.startNativeEditor();
    assert.equal(editor.node.shell, 'xdg_shell', 'the target is a native Wayland window');
    await session.setClipboard('before');
    await fake.dictation(SPOKEN, 'Open vs code now.');
    const before = ctx.transcriptions();

    // One keyboard presses and releases (a keyboard that goes away lets go
    // of its keys, so a second wtype would not be the one releasing F8).
    const held = session.wtype('-P', 'F8', '-s', '1500', '-p', 'F8');
    await waitPillState(app, 'recording');
    // The target is still in front: the pill took no focus.
    assert.equal((await session.focused())?.app_id, EDITOR_APP_ID);
    await held;

    await editor.waitText(PASTED);
    await waitPillState(app, 'idle', { timeoutMs: 20000 });
    assert.ok((await pillStates(app)).includes('processing'));
    await waitFor(async () => (await session.clipboard()) === 'before', {
      timeoutMs: 10000,
      what: 'the clipboard put back',
    });
    // F8 itself never reached the editor, held or repeated: sway's binding took it.
    assert.equal(editor.read(), PASTED);
    assert.ok(!editor.keys().some((k) => k.includes('F8')), `editor keys: ${editor.keys()}`);
    assert.ok(editor.keys().length > 0, 'the editor logs the keys it gets (the paste)');

    const records = await waitFor(
      () => {
        const list = ctx.transcriptions();
        return list.length === before.length + 1 ? list : null;
      },
      { what: 'the new transcription record' },
    );
    assert.equal(records[0].text, PASTED);
    assert.equal(records[0].app, 'generic');
    // The application in front, as the profile matching saw it.
    assert.deepEqual(await app.call('main', 'get_active_app'), {
      exe: EDITOR_APP_ID,
      title: 'Corvane Test Editor',
      windowClass: EDITOR_APP_ID,
    });
    assert.equal((await fake.on(STT_PATH)).length, 1);
  });

  test('paste_text types a sentence beyond ASCII into a native window through a keymap of its own', async () => {
    editor = await ctx.startNativeEditor();
    await session.setClipboard('before');
    const typed = 'Grüße, café — naïve ✓';
    assert.equal(await app.call('main', 'paste_text', { text: typed, method: 'type' }), null);
    await editor.waitText(typed);
    assert.equal(await session.clipboard(), 'before', 'typing leaves the clipboard alone');
    // The shortcuts still go with the US map afterwards.
    await session.setClipboard(' and more');
    assert.equal(await app.call('main', 'simulate_paste'), null);
    await editor.waitText(`${typed} and more`);
  });

  test('F10 rewrites the selection in a native window', async () => {
    editor = await ctx.startNativeEditor({ text: SENTENCE, selectAll: true });
    await session.setClipboard('before');
    await fake.script([
      { path: STT_PATH, json: { text: 'make this more formal' } },
      { path: CHAT_PATH, sse: [{ choices: [{ delta: { content: REWRITTEN } }] }, '[DONE]'] },
    ]);
    const held = session.wtype('-P', 'F10', '-s', '1200', '-p', 'F10');
    await waitPillState(app, 'recording');
    await held;
    await editor.waitText(REWRITTEN, 20000);
    const chats = await fake.on(CHAT_PATH);
    assert.equal(chats.length, 1);
    assert.ok(JSON.stringify(chats[0].body).includes(SENTENCE), 'the copied selection was sent');
    await waitFor(async () => (await session.clipboard()) === 'before', {
      timeoutMs: 10000,
      what: 'the clipboard put back',
    });
  });

  test('the pill shows above the focused native window as a floating XWayland window that never takes the focus', async () => {
    editor = await ctx.startNativeEditor();
    await session.run(userBinary(appBinary), ['--hotkey', 'dictation', 'toggle']);
    await waitPillState(app, 'recording');
    const tree = await session.tree();
    const all = (n) => [
      n,
      ...(n.nodes ?? []).flatMap(all),
      ...(n.floating_nodes ?? []).flatMap(all),
    ];
    const pill = all(tree).find((n) => n.name === 'Corvane Recording');
    assert.ok(pill, 'the pill is in the tree');
    assert.equal(pill.shell, 'xwayland');
    assert.equal(pill.type, 'floating_con', 'the pill floats above the tiled windows');
    assert.equal((await session.focused())?.app_id, EDITOR_APP_ID, 'the editor keeps the focus');
    // On screen the capsule (near black) covers the light editor behind it.
    const { x, y, width, height } = pill.rect;
    const shot = path.join(session.home, 'pill.png');
    await session.run('grim', ['-g', `${x},${y} ${width}x${height}`, shot]);
    const gray = execFileSync('ffmpeg', [
      '-v',
      'error',
      '-i',
      shot,
      '-f',
      'rawvideo',
      '-pix_fmt',
      'gray',
      '-',
    ]);
    const dark = gray.filter((v) => v < 48).length / gray.length;
    assert.ok(dark > 0.15, `dark share of the pill's rectangle: ${dark.toFixed(3)}`);
    await session.run(userBinary(appBinary), ['--hotkey', 'dictation', 'toggle']);
    await waitPillState(app, 'idle', { timeoutMs: 20000 });
  });

  test('--hotkey and corvane-hotkey with no running copy say so and exit 1; a wrong word is a usage error', async () => {
    const empty = path.join(session.dir, 'empty-runtime');
    fs.mkdirSync(empty, { recursive: true, mode: 0o700 });
    for (const [binary, args] of [
      [appBinary, ['--hotkey']],
      [hotkeyBinary, []],
    ]) {
      const r = await run(binary, [...args, 'dictation', 'press'], {
        env: { ...process.env, XDG_RUNTIME_DIR: empty },
      }).catch((e) => e);
      assert.equal(r.code, 1, binary);
      assert.match(r.stderr, /^corvane: Corvane is not running/);
      const u = await run(binary, [...args, 'dictation', 'hold']).catch((e) => e);
      assert.equal(u.code, 2, binary);
      assert.match(u.stderr, /press, release or toggle/);
    }
  });
});
