// The key-value store files: a save cut short by kill -9 never leaves a
// truncated file, and an unreadable file is moved aside, never overwritten.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startWorld, sleep, trayIconCentre, waitFor, within } from './lib/index.mjs';
import { suiteWorld } from './lib/suite.mjs';

const KILL_ROUNDS = 6;
// A store file the main page leaves alone unless the Models page fetches the
// catalog (pages may use no other names); each test starts without it.
const TEST_STORE = 'openrouter-catalog.json';
const CHUNK = 4096; // each save grows the blob by this many characters

/** Files of the data folder whose bytes equal `bytes`. */
function filesWithBytes(dir, bytes) {
  return fs.readdirSync(dir).filter((name) => {
    try {
      return fs.readFileSync(path.join(dir, name)).equals(bytes);
    } catch {
      return false;
    }
  });
}

describe('store files', { timeout: 600000 }, () => {
  let world;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
    },
  );

  test('kill -9 in the middle of a save loop leaves the old or the new content, never a torn file', async (t) => {
    const file = path.join(world.home.appData, TEST_STORE);
    fs.rmSync(file, { force: true });
    let lastSeen = 0;
    for (let round = 0; round < KILL_ROUNDS; round++) {
      const app = await world.launchApp();
      // The file from the previous round must load (a torn file would be moved aside and rejected).
      assert.equal(
        (
          await app.invoke('main', 'store_load', {
            path: TEST_STORE,
          })
        ).ok,
        true,
      );
      if (round > 0)
        assert.equal(
          await app.call('main', 'store_get', {
            path: TEST_STORE,
            key: 'n',
          }),
          lastSeen,
        );

      // Save loop in the page: every step stores a bigger blob and its length.
      await app.pages.main.evaluate(
        (chunk, start, name) => {
          window.__saveLoop = { n: start, error: null };
          (async () => {
            for (;;) {
              const n = window.__saveLoop.n + 1;
              const blob = String(n % 10).repeat(chunk * (1 + (n % 64)));
              try {
                await window.__corvane.invoke('store_set', {
                  path: name,
                  key: 'blob',
                  value: blob,
                });
                await window.__corvane.invoke('store_set', {
                  path: name,
                  key: 'n',
                  value: n,
                });
                await window.__corvane.invoke('store_save', {
                  path: name,
                });
              } catch (e) {
                window.__saveLoop.error = String(e);
                return;
              }
              window.__saveLoop.n = n;
            }
          })();
        },
        CHUNK,
        lastSeen,
        TEST_STORE,
      );
      await sleep(400 + crypto.randomInt(1200));
      // A failed evaluation fails the test: it is no proof the loop ran clean.
      const loop = await app.pages.main.evaluate(() => window.__saveLoop);
      assert.ok(loop, 'the save loop is running');
      assert.equal(loop.error, null, 'the save loop ran without errors');
      await app.kill9();

      const text = fs.readFileSync(file, 'utf8');
      let data;
      assert.doesNotThrow(() => {
        data = JSON.parse(text);
      }, `round ${round}: the store file parses (length ${text.length})`);
      assert.equal(typeof data, 'object');
      assert.ok(
        Number.isInteger(data.n) && data.n >= lastSeen,
        `round ${round}: n ${data.n} >= ${lastSeen}`,
      );
      // Blob and counter come from the same save.
      assert.equal(data.blob, String(data.n % 10).repeat(CHUNK * (1 + (data.n % 64))));
      t.diagnostic(`round ${round}: saves reached ${loop.n}, file holds ${data.n}`);
      lastSeen = data.n;
    }
    assert.ok(lastSeen > 0, 'some saves completed');
  });

  test('a kill loop of 1,000 saves never leaves a torn or empty store file', async (t) => {
    const name = TEST_STORE;
    const file = path.join(world.home.appData, name);
    fs.rmSync(file, { force: true });
    const TARGET = 1000;
    let saved = 0;
    let lastSeen = 0;
    for (let round = 0; saved < TARGET; round++) {
      assert.ok(round < 60, `1,000 saves within 60 rounds (at ${saved})`);
      const app = await world.launchApp();
      await app.call('main', 'store_load', { path: name });
      if (round > 0)
        assert.equal(await app.call('main', 'store_get', { path: name, key: 'n' }), lastSeen);
      // Each save rewrites a record whose size changes with its number.
      const loop = app.pages.main.evaluate(
        async (file, start, count) => {
          for (let n = start + 1; n <= start + count; n++) {
            await window.__corvane.invoke('store_set', {
              path: file,
              key: 'record',
              value: { n, text: 'x'.repeat(1 + ((n * 7919) % 50000)) },
            });
            await window.__corvane.invoke('store_set', {
              path: file,
              key: 'n',
              value: n,
            });
            await window.__corvane.invoke('store_save', { path: file });
            window.__saved = n;
          }
        },
        name,
        lastSeen,
        TARGET,
      );
      loop.catch(() => {});
      await sleep(300 + crypto.randomInt(900));
      const reached = await app.pages.main.evaluate(() => window.__saved ?? 0);
      await app.kill9();

      if (!fs.existsSync(file)) {
        assert.equal(lastSeen, 0, `round ${round}: the file is gone`);
        continue;
      }
      const text = fs.readFileSync(file, 'utf8');
      assert.ok(text.length > 0, `round ${round}: the file is not empty`);
      const data = JSON.parse(text);
      assert.equal(data.record.n, data.n, `round ${round}: record and counter of one save`);
      assert.equal(data.record.text.length, 1 + ((data.n * 7919) % 50000));
      assert.ok(data.n >= Math.max(lastSeen, reached), `round ${round}: ${data.n} >= ${reached}`);
      saved += data.n - lastSeen;
      lastSeen = data.n;
    }
    t.diagnostic(`${saved} saves, the last file holds save ${lastSeen}`);
  });

  // The data store is a snapshot and a journal of changes: each save appends
  // one line, and the journal is folded into a new snapshot as it grows (the
  // records here are large, so that happens every few dozen saves). A kill at
  // any moment, inside an append or a fold, loses no answered save.
  test('a kill loop of list changes on the journaled data store loses no answered save', async (t) => {
    const name = 'corvane-data.json';
    const KEY = 'killLoop';
    const PAD = 30000;
    let acknowledged = 0;
    for (let round = 0; round < KILL_ROUNDS; round++) {
      const app = await world.launchApp();
      await app.call('main', 'store_load', { path: name });
      const list = (await app.call('main', 'store_get', { path: name, key: KEY })) ?? [];
      assert.ok(list.length >= acknowledged, `round ${round}: ${list.length} >= ${acknowledged}`);
      // Newest first, every record whole and in its place.
      list.forEach((r, i) => assert.deepEqual(r, { n: list.length - i, pad: 'p'.repeat(PAD) }));
      if (round === 0) {
        await app.call('main', 'store_set', { path: name, key: KEY, value: [] });
        await app.call('main', 'store_save', { path: name });
      }
      const loop = app.pages.main.evaluate(
        async (file, key, start, pad) => {
          window.__loopError = null;
          for (let n = start + 1; ; n++) {
            try {
              await window.__corvane.invoke('store_splice', {
                path: file,
                key,
                start: 0,
                deleteCount: 0,
                items: [{ n, pad: 'p'.repeat(pad) }],
                length: n - 1,
              });
              await window.__corvane.invoke('store_save', { path: file });
            } catch (e) {
              window.__loopError = String(e);
              return;
            }
            window.__acknowledged = n;
          }
        },
        name,
        KEY,
        list.length,
        PAD,
      );
      loop.catch(() => {});
      await sleep(500 + crypto.randomInt(1500));
      const [reached, error] = await app.pages.main.evaluate(() => [
        window.__acknowledged ?? 0,
        window.__loopError,
      ]);
      assert.equal(error, null, `round ${round}: the loop ran without errors`);
      await app.kill9();
      t.diagnostic(`round ${round}: ${list.length} records loaded, ${reached} answered before the kill`);
      acknowledged = Math.max(reached, list.length);
    }
    assert.ok(acknowledged > KILL_ROUNDS, 'saves were answered between the kills');
  });

  test('an unreadable store file is moved aside and kept; store_load rejects', async () => {
    fs.mkdirSync(world.home.appData, { recursive: true });
    const garbage = Buffer.concat([Buffer.from('{"settings": {"x": '), crypto.randomBytes(512)]);
    // The main data file is garbage at start as well: the app must start all the same.
    fs.writeFileSync(world.home.storeFile, garbage);
    const testFile = path.join(world.home.appData, TEST_STORE);
    fs.writeFileSync(testFile, garbage);

    const app = await world.launchApp();

    const r = await app.invoke('main', 'store_load', {
      path: TEST_STORE,
    });
    assert.equal(r.ok, false, 'store_load rejects an unreadable file');
    assert.equal(typeof r.error, 'string');
    const entries = await app.call('main', 'store_entries', {
      path: TEST_STORE,
    });
    assert.equal(
      Object.keys(entries).length,
      0,
      `the store starts empty: ${JSON.stringify(entries)}`,
    );
    // The main page may have loaded its data file already (then this resolves); either way it is moved aside now.
    await app.invoke('main', 'store_load', { path: 'corvane-data.json' });

    // Both garbage files survive under other names in the same folder.
    await waitFor(() => filesWithBytes(world.home.appData, garbage).length === 2, {
      what: 'two garbage files moved aside',
    });
    const kept = filesWithBytes(world.home.appData, garbage);
    assert.ok(
      !kept.includes(TEST_STORE) && !kept.includes('corvane-data.json'),
      `kept as ${kept}`,
    );

    // The store starts empty and saves normally; the kept copies stay untouched.
    await app.call('main', 'store_set', {
      path: TEST_STORE,
      key: 'k',
      value: [1, 'two'],
    });
    await app.call('main', 'store_save', { path: TEST_STORE });
    assert.deepEqual(JSON.parse(fs.readFileSync(testFile, 'utf8')), {
      k: [1, 'two'],
    });
    assert.deepEqual(filesWithBytes(world.home.appData, garbage).sort(), kept.sort());
    await app.stop();
  });

  // Counts cross the bridge as JSON numbers: a start that is not a whole,
  // non-negative number is refused before it reaches the list. A splice with
  // no items at all (they may be absent in the catalogue's terms) is refused
  // the same way, not read from a key that is not there.
  test('store_splice from the main page with a fractional or negative start, or without items, is refused and changes nothing', async () => {
    const name = TEST_STORE;
    const file = path.join(world.home.appData, name);
    fs.rmSync(file, { force: true });
    const app = await world.launchApp();
    await app.call('main', 'store_load', { path: name });
    await app.call('main', 'store_set', { path: name, key: 'list', value: ['a', 'b', 'c'] });
    await app.call('main', 'store_save', { path: name });
    const before = fs.readFileSync(file, 'utf8');
    const splice = { path: name, key: 'list', start: 0, deleteCount: 1, items: ['x'], length: 3 };
    const { items: _, ...withoutItems } = splice;
    const refused = [
      ...[1.5, 0.5, -1, -0.5].map((start) => ({ ...splice, start })),
      withoutItems,
      { ...withoutItems, start: 1 },
    ];
    for (const args of refused) {
      const r = await app.invoke('main', 'store_splice', args);
      assert.equal(r.ok, false, `${JSON.stringify(args)}: ${JSON.stringify(r)}`);
      assert.deepEqual(await app.call('main', 'store_get', { path: name, key: 'list' }), [
        'a',
        'b',
        'c',
      ]);
    }
    await app.call('main', 'store_save', { path: name });
    assert.equal(fs.readFileSync(file, 'utf8'), before);
    await app.stop();
  });

  // A change waits 100 ms before it is written; ending the app inside that
  // window must write it all the same, and the exit stays a clean one.
  for (const how of ['SIGTERM', 'Quit']) {
    test(`${how} inside the autosave delay writes the change and exits 0`, async () => {
      const name = TEST_STORE;
      const file = path.join(world.home.appData, name);
      fs.rmSync(file, { force: true });
      const app = await world.launchApp();
      await app.call('main', 'store_load', { path: name });
      await app.call('main', 'store_set', { path: name, key: 'before', value: 1 });
      await waitFor(() => fs.existsSync(file), { what: 'the first change written' });

      let end;
      if (how === 'SIGTERM') {
        end = () => process.kill(app.pid, 'SIGTERM');
      } else {
        // The menu is opened and "Quit", its last entry (Up from the top
        // wraps to it), chosen beforehand: only Return is left.
        const icon = await waitFor(() => trayIconCentre(world.env, 'corvane'), {
          what: 'the tray icon in trayer',
        });
        await world.x.click(icon.x, icon.y);
        await waitFor(() => world.x.popupMenu('corvane'), { what: 'the tray menu' });
        await sleep(200);
        await world.x.key('Up');
        end = () => world.x.key('Return');
      }
      await app.call('main', 'store_set', { path: name, key: 'last', value: 'kept' });
      const pending = !('last' in JSON.parse(fs.readFileSync(file, 'utf8')));
      await end();
      assert.ok(pending, 'the app was ended while the change was still waiting to be written');
      const exit = await within(app.exited, 15000);
      assert.deepEqual(exit, { code: 0, signal: null }, app.stderr().slice(-2000));
      assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), { before: 1, last: 'kept' });
      await app.stop();
    });
  }
});
