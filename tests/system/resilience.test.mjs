// Faults the app must survive without crashing or losing what the user
// stored: a store file nested too deep, bridge arguments nested too deep or
// holding a lone surrogate, the data folder's permissions, commands from the
// windows that render model output, a secret with a NUL character, the
// pages' content security policy and the start-up warnings.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startWorld, waitFor } from './lib/index.mjs';
import { readStore } from './lib/dictation-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const DEPTH = 200000;
const deepArray = (n) => '['.repeat(n) + ']'.repeat(n);
const modeOf = (p) => fs.statSync(p).mode & 0o777;

describe('resilience', { timeout: 300000 }, () => {
  let world;
  let app;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      // A valid store file whose transcriptions nest 200,000 levels deep, in a
      // folder left readable by everyone.
      fs.mkdirSync(world.home.appData, { recursive: true, mode: 0o755 });
      fs.chmodSync(world.home.appData, 0o755);
      fs.writeFileSync(world.home.storeFile, `{"transcriptions":${deepArray(DEPTH)}}`, {
        mode: 0o644,
      });
      fs.writeFileSync(`${world.home.appData}/openrouter-catalog.json`, '{}', {
        mode: 0o644,
      });
      app = await world.launchApp({
        extraEnv: { CORVANE_API_OPENAI: 'http://api.openai.example' },
      });
    },
  );

  test('a store file nested too deep is moved aside; the user is told once, with its new name', async () => {
    const aside = await waitFor(
      () => fs.readdirSync(world.home.appData).find((f) => f.includes('.unreadable-')),
      { what: 'the deep file moved aside' },
    );
    assert.equal(fs.statSync(`${world.home.appData}/${aside}`).size, 2 * DEPTH + 19);
    const lines = app
      .stderr()
      .split('\n')
      .filter((l) => l.includes('corvane-data.json could not be read'));
    assert.equal(lines.length, 1, app.stderr());
    assert.match(lines[0], new RegExp(`moved it to ${aside.replaceAll('.', '\\.')}`));
    // The pill shows it; a pill page that loads later is told again.
    await app.pages.pill.reload();
    const shown = await waitFor(
      () =>
        app.pages.pill
          .evaluate(() => document.querySelector('.pill-toast')?.textContent ?? null)
          .catch(() => null),
      { timeoutMs: 15000, what: 'the toast in the pill' },
    );
    assert.ok(shown.startsWith('Your data could not be read: '), shown);
    assert.ok(shown.includes(aside), shown);
    // The app runs on defaults and saves normally again.
    await app.call('main', 'store_set', {
      path: 'corvane-data.json',
      key: 'probe',
      value: 1,
    });
    await app.call('main', 'store_save', { path: 'corvane-data.json' });
    assert.equal(readStore(world).probe, 1);
  });

  test('the data folder and its files are the user’s alone', async () => {
    await app.call('main', 'store_save', { path: 'corvane-data.json' });
    assert.equal(modeOf(world.home.appData), 0o700);
    assert.equal(modeOf(world.home.storeFile), 0o600);
    assert.equal(modeOf(`${world.home.appData}/openrouter-catalog.json`), 0o600);
  });

  test('a bridge argument nested too deep is refused and the app answers on', async () => {
    const r = await app.pages.main.evaluate(
      (n) =>
        window.__corvane
          .invoke('store_set', {
            path: 'corvane-data.json',
            key: 'deep',
            value: JSON.parse('['.repeat(n) + ']'.repeat(n)),
          })
          .then(
            () => 'ok',
            (e) => String(e),
          ),
      1000, // the page's own JSON.stringify gives up far below the depth a file can have
    );
    assert.match(r, /nested deeper than/);
    assert.equal(
      await app.call('main', 'store_get', {
        path: 'corvane-data.json',
        key: 'deep',
      }),
      null,
    );
    assert.equal(await app.call('main', 'is_overlay_free'), false);
  });

  test('a lone surrogate in a saved text becomes U+FFFD instead of failing every later save', async () => {
    const list = await app.pages.main.evaluate(async () => {
      const value = [{ text: 'cut emoji \ud83d here' }, { text: 'pair \ud83d\ude00 kept' }];
      await window.__corvane.invoke('store_set', {
        path: 'corvane-data.json',
        key: 'transcriptions',
        value,
      });
      await window.__corvane.invoke('store_save', {
        path: 'corvane-data.json',
      });
      return window.__corvane.invoke('store_get', {
        path: 'corvane-data.json',
        key: 'transcriptions',
      });
    });
    assert.deepEqual(list, [{ text: 'cut emoji \ufffd here' }, { text: 'pair 😀 kept' }]);
    const stored = readStore(world);
    assert.equal(stored.transcriptions[0].text, 'cut emoji \ufffd here');
  });

  test('the overlay and the pill reach only their own window, events and clipboard writes', async () => {
    const refused = [
      ['secret_get', { account: 'groq_api_key' }],
      ['secret_set', { account: 'groq_api_key', secret: 'x' }],
      ['simulate_paste', {}],
      ['autostart_enable', {}],
      ['store_get', { path: 'corvane-data.json', key: 'settings' }],
      ['clipboard_read_text', {}],
      ['set_hotkeys', { hotkeys: {} }],
      ['open_url', { url: 'https://example.com' }],
    ];
    for (const page of ['overlay', 'pill']) {
      for (const [command, args] of refused) {
        const r = await app.invoke(page, command, args);
        assert.deepEqual(
          r,
          {
            ok: false,
            error: `command ${command} is not available to the ${page} window`,
          },
          `${command} from ${page}`,
        );
      }
      assert.equal((await app.invoke(page, 'window_scale_factor')).ok, true);
      const ownEvent = page === 'overlay' ? 'overlay-request-sessions' : 'pill-ready';
      assert.equal((await app.invoke(page, 'emit', { event: ownEvent, payload: {} })).ok, true);
      assert.equal((await app.invoke(page, 'clipboard_write_text', { text: 'x' })).ok, true);
    }
    assert.equal(
      fs.existsSync(`${world.env.XDG_CONFIG_HOME}/autostart/com.corvane.desktop.desktop`),
      false,
    );
    assert.equal((await app.invoke('main', 'secret_get', { account: 'groq_api_key' })).ok, true);
  });

  test('a secret with a NUL character is refused, not cut short', async () => {
    const r = await app.invoke('main', 'secret_set', {
      account: 'openai_api_key',
      secret: 'sk-before\u0000after',
    });
    assert.deepEqual(r, {
      ok: false,
      error: 'credential secret must not contain a NUL character',
    });
    assert.equal(await app.call('main', 'secret_get', { account: 'openai_api_key' }), null);
  });

  test('the pages’ policy closes base, forms, plugins and the dev socket; bad origins and open ports are warned of', async () => {
    const csp = await app.pages.main.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? '',
    );
    for (const part of ["base-uri 'none'", "form-action 'none'", "object-src 'none'"])
      assert.ok(csp.includes(part), csp);
    assert.ok(!csp.includes('ws://'), csp);
    assert.ok(!csp.includes('api.openai.example'), csp);
    const err = app.stderr();
    assert.match(err, /CORVANE_API_OPENAI is not an https origin/);
    assert.match(err, /warning: remote debugging is on/);
  });
});
