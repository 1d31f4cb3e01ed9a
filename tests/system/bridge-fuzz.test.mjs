// Bridge fuzz run: all three pages call the host at once with random command
// names, argument types and sizes (up to a few MB) and nesting deeper than
// the host takes, for a bounded time. Afterwards the app still answers from
// every page and the data store file holds exactly what was saved before.
//
// One minute by default; longer with CORVANE_FUZZ_SECONDS=600 or
// `node --test bridge-fuzz.test.mjs --fuzz-seconds=600`.

import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startWorld } from './lib/index.mjs';
import { settleStartup } from './lib/keys-support.mjs';

const argSeconds = process.argv.find((a) => a.startsWith('--fuzz-seconds='))?.split('=')[1];
const SECONDS = Number(argSeconds ?? process.env.CORVANE_FUZZ_SECONDS ?? 60);

// Runs in a page: random calls for `ms`, several in flight; returns counts.
function fuzzInPage({ ms, seed, commands }) {
  let s = seed;
  const rnd = () => (s = (s * 1103515245 + 12345) % 2147483648) / 2147483648;
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const text = (n) => {
    const units = ['a', 'Ω', '😀', '\ud83d', '\u0000', '"', '\\', '\n', '[', '{'];
    let chunk = '';
    for (let i = 0; i < Math.min(n, 64); i++) chunk += pick(units);
    return chunk.repeat(Math.ceil(n / 64) || 0).slice(0, n);
  };
  const nested = (depth) => {
    let v = 1;
    for (let i = 0; i < depth; i++) v = rnd() < 0.5 ? [v] : { k: v };
    return v;
  };
  const value = (budget) => {
    switch (Math.floor(rnd() * 9)) {
      case 0:
        return null;
      case 1:
        return rnd() < 0.5;
      case 2:
        return pick([0, -1, 1e308, -1e-308, 4294967296, 3.5, NaN]);
      case 3:
        return text(Math.floor(rnd() * 64));
      case 4:
        return text(Math.floor(rnd() * Math.min(budget, 3_000_000)));
      case 5:
        return nested(pick([5, 100, 511, 513, 700]));
      case 6:
        return Array.from({ length: Math.floor(rnd() * 50) }, () => value(budget / 50));
      case 7:
        return {
          role: text(4),
          content: text(8),
          vk: pick([119, -1, 'x']),
          ctrl: false,
        };
      default:
        return {};
    }
  };
  // Names and paths that would touch the user's data file or open programs stay out.
  const safe = (name) => name !== 'open_url';
  const args = () => {
    const out = {};
    for (const key of [
      'path',
      'key',
      'value',
      'account',
      'secret',
      'text',
      'event',
      'payload',
      'target',
      'state',
      'disabled',
      'width',
      'height',
      'ignore',
      'position',
      'free',
      'x',
      'y',
      'token',
      'hotkeys',
      'messages',
      'continuous',
      'url',
    ]) {
      if (rnd() < 0.3) out[key] = value(4_000_000);
    }
    if (rnd() < 0.5) out.path = `fuzz-${Math.floor(rnd() * 4)}.json`;
    if ('target' in out && rnd() < 0.7) out.target = pick(['main', 'overlay', 'pill', 'nowhere']);
    if ('event' in out && rnd() < 0.7) out.event = pick(['fuzz-event', 'show-toast', 'navigate']);
    return out;
  };
  const counts = { calls: 0, ok: 0, refused: 0, thrown: 0 };
  const end = Date.now() + ms;
  const worker = async () => {
    while (Date.now() < end) {
      counts.calls++;
      try {
        let name = rnd() < 0.8 ? pick(commands) : text(Math.floor(rnd() * 20));
        if (!safe(name)) name = 'is_overlay_free';
        const a = rnd() < 0.1 ? pick([undefined, null, [], 'x', 5]) : args();
        if (typeof a?.path === 'string' && !a.path.startsWith('fuzz-')) a.path = 'fuzz-x.json';
        await window.__corvane.invoke(name, a);
        counts.ok++;
      } catch (e) {
        // The host answers every refusal with its error text; anything else
        // is the page's own limit (its JSON.stringify of a deep value).
        if (typeof e === 'string') counts.refused++;
        else counts.thrown++;
      }
    }
  };
  return Promise.all([worker(), worker(), worker(), worker()]).then(() => counts);
}

describe('bridge fuzz', { timeout: (SECONDS + 240) * 1000 }, () => {
  let world;
  let app;

  before(
    async () => {
      world = await startWorld({ tray: true });
      app = await world.launchApp();
      await settleStartup(app);
    },
    { timeout: 120000 },
  );

  after(
    async () => {
      await world?.teardown();
    },
    { timeout: 120000 },
  );

  test(`${SECONDS} s of random calls from all three pages`, async (t) => {
    await app.call('main', 'store_set', {
      path: 'corvane-data.json',
      key: 'sentinel',
      value: { kept: 'before the fuzz run', list: [1, 2, 3] },
    });
    await app.call('main', 'store_save', { path: 'corvane-data.json' });
    const before = fs.readFileSync(world.home.storeFile, 'utf8');

    const commands = JSON.parse(
      fs.readFileSync(new URL('../../host/core/catalogue.json', import.meta.url), 'utf8'),
    ).commands.map((c) => c.name);
    // In slices of at most ten seconds: one evaluate may not stay open longer.
    const pages = ['main', 'overlay', 'pill'];
    const counts = pages.map(() => ({ calls: 0, ok: 0, refused: 0, thrown: 0 }));
    const end = Date.now() + SECONDS * 1000;
    for (let slice = 0; Date.now() < end; slice++) {
      const ms = Math.min(10000, end - Date.now());
      const got = await Promise.all(
        pages.map((page, i) =>
          app.pages[page].evaluate(fuzzInPage, { ms, seed: 7 + i + 3 * slice, commands }),
        ),
      );
      got.forEach((c, i) => {
        for (const k of Object.keys(c)) counts[i][k] += c[k];
      });
    }
    t.diagnostic(`calls per page: ${JSON.stringify(counts)}`);
    for (const c of counts) assert.ok(c.refused > 0 && c.ok > 0, JSON.stringify(c));

    for (const page of ['main', 'overlay', 'pill'])
      assert.equal((await app.invoke(page, 'window_scale_factor')).ok, true, page);
    assert.ok(app.proc.running(), 'the app is running');
    const after = fs.readFileSync(world.home.storeFile, 'utf8');
    assert.equal(JSON.parse(after).sentinel.kept, 'before the fuzz run');
    assert.deepEqual(JSON.parse(after).sentinel, JSON.parse(before).sentinel);
  });
});
