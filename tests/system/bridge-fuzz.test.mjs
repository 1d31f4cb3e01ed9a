// Bridge fuzzer: all three pages call the host at once, each with eight calls
// in flight. First a sweep: every command of the catalogue with the boundary
// values of each argument type (one argument at a time, and all arguments of
// a type at once, so both sides of a size are huge together), wrong types and
// missing keys; then random calls built from the same values until the time
// is up. The values: huge, negative and fractional numbers, 1e300, empty and
// very long strings, control, bidirectional and lone surrogate characters,
// nesting on both sides of the host's depth limit, page events, host events
// and unknown event names, hostile store names.
//
// Findings: the host stops answering (a cheap command unanswered for
// CORVANE_FUZZ_HANG_SECONDS, 15 by default), the host process ends, a store
// write lands outside the data folder, the data file changes. Each finding
// names the calls in flight at the last look, oldest first.
//
// Thirty seconds by default; longer with CORVANE_FUZZ_SECONDS=600 (or
// --fuzz-seconds=600). CORVANE_FUZZ_SEED replays a run: the seed is printed
// with the figures (calls, answers, refusals, findings, calls per second).

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { sleep, startWorld, withTimeout } from './lib/index.mjs';
import { readStore } from './lib/dictation-support.mjs';
import { settleStartup } from './lib/keys-support.mjs';
import { suiteWorld } from './lib/suite.mjs';

const argSeconds = process.argv.find((a) => a.startsWith('--fuzz-seconds='))?.split('=')[1];
const SECONDS = Number(argSeconds ?? process.env.CORVANE_FUZZ_SECONDS ?? 30);
const HANG_MS = Number(process.env.CORVANE_FUZZ_HANG_SECONDS ?? 15) * 1000;
const SEED = Number(process.env.CORVANE_FUZZ_SEED ?? Math.floor(Math.random() * 2 ** 31));
const PAGES = ['main', 'overlay', 'pill'];
const WATCH_MS = 500;
const SLICE_MS = 10000;

// Where the host's UI thread is, from gdb when the machine has it.
function uiThreadStack(pid) {
  const r = spawnSync('gdb', ['-p', String(pid), '-batch', '-ex', 'thread 1', '-ex', 'bt 30'], {
    encoding: 'utf8',
    timeout: 60000,
  });
  if (r.error) return `(no stack: ${r.error.message})`;
  return r.stdout
    .split('\n')
    .filter((l) => l.startsWith('#'))
    .join('\n');
}

// Runs in a page: sets up window.__fuzz with the call generator, the counts
// and the calls in flight. Self-contained: puppeteer sends its source.
function installFuzzer({ seed, label, commands, pageEvents, hostEvents, depthLimit, workers }) {
  let state = seed >>> 0;
  // mulberry32: small, fast and the same in every engine.
  const rnd = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const nest = (depth, leaf) => {
    let v = leaf;
    for (let i = 0; i < depth; i++) v = i % 2 ? [v] : { k: v };
    return v;
  };

  const LONG = 'L'.repeat(65536);
  const HUGE = 'H'.repeat(1 << 20);
  // The extremes first: the sweep tries them early.
  // prettier-ignore
  const NUMBERS = [
    1e300, -1e300, 99999, 100000, 99999.5, 65536, 32768, 0, -0, 1, -1, 0.5, -0.5, 1.5, 2.5, 255, 256,
    32767, 65535, 2147483647, 2147483648, -2147483648, -2147483649, 4294967295, 4294967296,
    9007199254740991, 9007199254740993, 1e15, 1e16, 5e-324, Number.MAX_VALUE, -Number.MAX_VALUE,
    NaN, Infinity,
  ];
  // prettier-ignore
  const STRINGS = [
    '', ' ', 'a', '\u0000', 'a\u0000b', '\u0001\u0007\u001b[31m\u007f', '\r\n\t',
    '\u202eevil\u202c', '\u2066x\u2069\u200f', '\u061c\u200e', '\u200b\ufeff', '\ud800', '\udfff',
    'x\ud83d', '😀', 'e\u0301', '"\\', '../', '..', '/', '%00', '-rf', '.hidden', 'x'.repeat(255),
    'x'.repeat(256), 'x'.repeat(4097), LONG,
  ];
  const WRONG = [null, true, false, 0, -1, '', 'x', [], [1], {}, { a: 1 }];
  // Arrays and objects on both sides of the limit, counted with the
  // argument object around them.
  const DEEP = [depthLimit - 2, depthLimit - 1, depthLimit, depthLimit + 1, 4 * depthLimit].map(
    (d) => nest(d, 1),
  );
  const binding = (vk, extra = {}) => ({
    vk,
    ctrl: false,
    alt: false,
    shift: false,
    win: false,
    ...extra,
  });
  const hotkeys = (transform) => ({ transcribe: binding(119), askAi: binding(120), transform });
  const POOLS = {
    String: STRINGS,
    Boolean: [true, false],
    OptionalBoolean: [true, false, undefined],
    Number: NUMBERS,
    NumberOrNull: [...NUMBERS, null, undefined],
    Any: [...WRONG, ...DEEP, LONG, Array.from({ length: 10000 }, (_, i) => i), nest(8, STRINGS)],
    Hotkeys: [
      hotkeys(binding(121)),
      ...[-1, 0, 1.5, 255, 256, 4294967295, 4294967296, 1e300, 'x', null].map((vk) =>
        hotkeys(binding(vk)),
      ),
      hotkeys(binding(121, { scanCode: -1 })),
      hotkeys(binding(121, { scanCode: 1e300 })),
      hotkeys(binding(121, { ctrl: 1 })),
      { transcribe: binding(119) },
    ],
    ChatMessages: [
      [],
      [{ role: 'user', content: '' }],
      STRINGS.map((s) => ({ role: s, content: s })),
      Array.from({ length: 1000 }, () => ({ role: 'assistant', content: 'tok' })),
      [{ role: 'user' }],
      [null],
      [{ role: 1, content: [] }],
    ],
  };
  // Arguments whose meaning gives them values of their own; store names
  // never touch the user's data file, and stay inside the test's home even
  // where one would escape the data folder.
  const NAMED = {
    event: [...pageEvents, ...hostEvents, 'no-such-event', 'F8-START', 'f8-start ', ...STRINGS],
    target: ['main', 'overlay', 'pill', 'Main', 'nowhere', 'main\u0000', ...STRINGS],
    path: [
      'fuzz-0.json',
      'fuzz-1.json',
      '',
      '.',
      '..',
      '../fuzz-up.json',
      '../../fuzz-up.json',
      'sub/fuzz-sub.json',
      'fuzz-\u0000.json',
      'fuzz-\u202e.json',
      'FUZZ-0.JSON',
      'fuzz-0.json ',
      'failed-clips',
      `fuzz-${'x'.repeat(300)}.json`,
    ],
    account: ['groq_api_key', 'openai_api_key', 'gemini_api_key', 'openrouter_api_key', ...STRINGS],
    state: ['idle', 'recording', 'processing', 'handsfree', ...STRINGS],
    position: ['left', 'right', 'top', 'bottom', ' left ', 'Left', ...STRINGS],
  };
  const TYPICAL = {
    String: 'fuzz',
    Boolean: true,
    OptionalBoolean: false,
    Number: 1,
    NumberOrNull: null,
    Any: { a: 1 },
    Hotkeys: POOLS.Hotkeys[0],
    ChatMessages: [{ role: 'user', content: 'hi' }],
  };
  const TYPICAL_NAMED = {
    event: pageEvents[0],
    target: 'main',
    path: 'fuzz-0.json',
    account: 'groq_api_key',
    state: 'idle',
    position: 'left',
    width: 300,
    height: 200,
    start: 0,
    deleteCount: 0,
    length: 0,
    items: [],
    name: 'fuzz-clip',
    time: 1700000000000,
  };
  const poolOf = (arg) => NAMED[arg.name] ?? POOLS[arg.type];
  const typical = (arg) =>
    arg.name in TYPICAL_NAMED ? TYPICAL_NAMED[arg.name] : TYPICAL[arg.type];
  const withArgs = (command, values) => {
    const out = {};
    for (const arg of command.args) {
      const v = arg.name in values ? values[arg.name] : typical(arg);
      if (v !== undefined) out[arg.name] = v;
    }
    return out;
  };

  // The sweep: each command with the same boundary value in all its
  // arguments of a type, then with each boundary value in one argument, each
  // wrong type and each argument missing. The commands take turns, so every
  // one meets its most extreme values within the first seconds.
  const perCommand = commands.map((command) => {
    const calls = [[command.name, withArgs(command, {})]];
    const add = (values) => calls.push([command.name, withArgs(command, values)]);
    for (const type of new Set(command.args.map((a) => a.type))) {
      const same = command.args.filter((a) => a.type === type && !(a.name in NAMED));
      if (same.length > 1)
        for (const v of POOLS[type]) add(Object.fromEntries(same.map((a) => [a.name, v])));
    }
    for (const arg of command.args) {
      for (const v of poolOf(arg)) add({ [arg.name]: v });
      for (const v of WRONG) add({ [arg.name]: v });
      add({ [arg.name]: undefined });
    }
    calls.push([command.name, { ...withArgs(command, {}), unknownKey: 1 }]);
    return calls;
  });
  const sweep = [];
  for (let i = 0; perCommand.some((calls) => i < calls.length); i++)
    for (const calls of perCommand) if (i < calls.length) sweep.push(calls[i]);
  for (const name of ['', 'SIMULATE_PASTE', 'emit ', 'no_such_command', 'x'.repeat(4097), '\u0000'])
    sweep.push([name, {}]);
  for (const whole of [undefined, null, [], 'x', 5, DEEP[3]]) sweep.push(['store_get', whole]);

  // Random calls: a command with arguments is three times as likely as one
  // without; each argument a boundary value, a typical value, a wrong type
  // or missing; now and then every number (or string) the same boundary.
  // One long string in a hundred is a megabyte long: each costs the host
  // about as much as a thousand small calls.
  const weighted = commands.flatMap((c) => (c.args.length ? [c, c, c] : [c]));
  const grow = (v) => (v === LONG && rnd() < 0.01 ? HUGE : v);
  const randomCall = () => {
    if (rnd() < 0.03) return [pick(STRINGS), {}];
    const command = pick(weighted);
    const values = {};
    const shared = { Number: pick(NUMBERS), String: grow(pick(STRINGS)) };
    const diagonal = rnd() < 0.3;
    for (const arg of command.args) {
      const r = rnd();
      if (diagonal && arg.type in shared && !(arg.name in NAMED))
        values[arg.name] = shared[arg.type];
      else if (r < 0.6) values[arg.name] = grow(pick(poolOf(arg)));
      else if (r < 0.75) values[arg.name] = typical(arg);
      else if (r < 0.95) values[arg.name] = pick(WRONG);
      else values[arg.name] = undefined;
    }
    return [command.name, withArgs(command, values)];
  };

  // A short, printable picture of a value: long strings, arrays and deep
  // nesting cut down.
  const brief = (v, depth = 0) => {
    if (typeof v === 'string')
      return v.length > 24
        ? `${JSON.stringify(v.slice(0, 12))}…(${v.length} chars)`
        : JSON.stringify(v);
    if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
    if (v === undefined) return 'undefined';
    if (v === null || typeof v !== 'object') return String(v);
    if (depth >= 3) return Array.isArray(v) ? '[…]' : '{…}';
    if (Array.isArray(v)) {
      const items = v.slice(0, 3).map((x) => brief(x, depth + 1));
      if (v.length > 3) items.push(`…(${v.length} items)`);
      return `[${items.join(', ')}]`;
    }
    return `{${Object.entries(v)
      .map(([k, x]) => `${brief(k)}: ${brief(x, depth + 1)}`)
      .join(', ')}}`;
  };

  const counts = { calls: 0, ok: 0, refused: 0, thrown: 0 };
  const spent = new Map(); // command name -> ms waited for its answers
  const inflight = new Map();
  const recent = [];
  let next = 0;
  let sweepAt = 0;
  let lastAnswer = Date.now();
  let stopped = false;
  // A slow command (the vault's, through the Secret Service) has at most
  // two calls in flight; the workers go on with the rest meanwhile. Its
  // sweep calls wait their turn, its random calls are drawn again.
  const busy = new Map();
  const waiting = [];
  const idle = ([name]) => (busy.get(name) ?? 0) < 2;
  const nextCall = () => {
    const turn = waiting.findIndex(idle);
    if (turn >= 0) return waiting.splice(turn, 1)[0];
    for (;;) {
      const call = sweepAt < sweep.length ? sweep[sweepAt++] : randomCall();
      if (idle(call)) return call;
      if (sweepAt <= sweep.length && call === sweep[sweepAt - 1]) waiting.push(call);
    }
  };
  const one = async () => {
    const [name, args] = nextCall();
    busy.set(name, (busy.get(name) ?? 0) + 1);
    const id = next++;
    const started = Date.now();
    inflight.set(id, { name, args, at: started });
    recent.push({ name, args, at: started });
    if (recent.length > 3) recent.shift();
    counts.calls++;
    try {
      await window.__corvane.invoke(name, args);
      counts.ok++;
    } catch (e) {
      // The host answers every refusal with its error text; anything else
      // is the page's own limit (its JSON.stringify of a deep value).
      if (typeof e === 'string') counts.refused++;
      else counts.thrown++;
    } finally {
      inflight.delete(id);
      busy.set(name, busy.get(name) - 1);
      lastAnswer = Date.now();
      spent.set(name, (spent.get(name) ?? 0) + Date.now() - started);
    }
  };
  window.__fuzz = {
    label,
    sweepSize: sweep.length,
    // Calls for `ms`, `workers` at a time; a call still unanswered at the
    // end stays in flight and is counted when its answer comes.
    run(ms) {
      const end = Date.now() + ms;
      const ended = new Promise((resolve) => setTimeout(resolve, ms));
      const worker = async () => {
        while (!stopped && Date.now() < end) await Promise.race([one(), ended]);
      };
      return Promise.all(Array.from({ length: workers }, worker)).then(() => null);
    },
    stop() {
      stopped = true;
    },
    look() {
      const now = Date.now();
      const oldest = [...inflight.values()]
        .sort((a, b) => a.at - b.at)
        .slice(0, 3)
        .map((c) => `${c.name} ${brief(c.args)} (${now - c.at} ms)`);
      const latest = recent.map((c) => `${c.name} ${brief(c.args)} (${now - c.at} ms ago)`);
      const slowest = [...spent]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 3)
        .map(([name, ms]) => `${name} ${(ms / 1000).toFixed(1)} s`);
      const counted = { ...counts, pending: inflight.size };
      return { counts: counted, sweepAt, oldest, latest, slowest, lastAnswerMs: now - lastAnswer };
    },
  };
  return sweep.length;
}

describe('bridge fuzz', { timeout: (SECONDS + 300) * 1000 }, () => {
  let world;
  let app;

  suiteWorld(
    () => startWorld({ tray: true }),
    async (started) => {
      world = started;
      // No provider is reachable: whatever a page starts stays on this machine.
      const closed = 'http://127.0.0.1:9';
      app = await world.launchApp({
        extraEnv: {
          CORVANE_API_GROQ: closed,
          CORVANE_API_OPENAI: closed,
          CORVANE_API_GEMINI: closed,
          CORVANE_API_OPENROUTER: closed,
        },
      });
      await settleStartup(app);
    },
  );

  test(`${SECONDS} s of boundary and random calls from all three pages`, async (t) => {
    await app.call('main', 'store_set', {
      path: 'corvane-data.json',
      key: 'sentinel',
      value: { kept: 'before the fuzz run', list: [1, 2, 3] },
    });
    await app.call('main', 'store_save', { path: 'corvane-data.json' });
    const before = readStore(world);

    const catalogue = JSON.parse(
      fs.readFileSync(new URL('../../host/core/catalogue.json', import.meta.url), 'utf8'),
    );
    // Opening links would start a browser.
    const commands = catalogue.commands.filter((c) => c.name !== 'open_url');
    const config = {
      commands,
      pageEvents: catalogue.pageEvents.map((e) => e.name),
      hostEvents: catalogue.hostEvents,
      depthLimit: 512,
      workers: 8,
    };
    const sweepSizes = {};
    // Deleting all data from the main page would erase the sentinel this run
    // checks afterwards; the other pages still try it and must be refused.
    const mainCommands = commands.filter((c) => c.name !== 'wipe_data_folder');
    for (const [i, page] of PAGES.entries())
      sweepSizes[page] = await app.pages[page].evaluate(installFuzzer, {
        ...config,
        commands: page === 'main' ? mainCommands : commands,
        seed: SEED + i,
        label: page,
      });

    const findings = [];
    let stack = '';
    const looks = {};
    let over = false;
    let finish;
    const finished = new Promise((resolve) => (finish = resolve));
    const found = (what) => {
      const now = Date.now();
      const inflight = PAGES.map((p) => {
        const l = looks[p];
        if (!l) return `  ${p}: never looked at`;
        const when = `${((now - l.seen) / 1000).toFixed(1)} s ago`;
        const answered = `last answer ${l.lastAnswerMs} ms before`;
        return `  ${p} (${when}, ${answered}): ${l.oldest.join('; ') || '-'}; sent last: ${l.latest.join('; ')}`;
      });
      findings.push(`${what}; calls in flight at the last look:\n${inflight.join('\n')}`);
      finish();
    };

    // The watchdog: a cheap command from each page must come back, and the
    // process must live.
    const watchdog = (async () => {
      const answered = Object.fromEntries(PAGES.map((p) => [p, Date.now()]));
      const pings = {};
      const lookups = {};
      while (!over && findings.length === 0) {
        await Promise.race([sleep(WATCH_MS), finished]);
        if (!app.proc.running()) {
          found(`the host ended: ${JSON.stringify(app.proc.exitInfo)}`);
          break;
        }
        for (const p of PAGES) {
          pings[p] ??= app.invoke(p, 'window_scale_factor').then(
            () => {
              answered[p] = Date.now();
              pings[p] = null;
            },
            () => {
              pings[p] = null;
            },
          );
        }
        const silent = PAGES.filter((p) => Date.now() - answered[p] > HANG_MS);
        if (silent.length) {
          stack = uiThreadStack(app.pid);
          const inside = /Host::run\(.*name="([^"]*)"/.exec(stack)?.[1];
          found(
            `the host stopped answering ${silent.join(', ')} (no answer for ${HANG_MS / 1000} s)` +
              (inside ? `, its UI thread inside ${inside}` : ''),
          );
          break;
        }
        // A look that takes long (a busy page) is not waited for.
        for (const p of PAGES) {
          lookups[p] ??= app.pages[p]
            .evaluate(() => window.__fuzz.look())
            .then(
              (l) => (looks[p] = { ...l, seen: Date.now() }),
              () => undefined,
            )
            .finally(() => (lookups[p] = null));
        }
      }
    })();

    const started = Date.now();
    const end = started + SECONDS * 1000;
    while (findings.length === 0 && Date.now() < end) {
      const ms = Math.min(SLICE_MS, end - Date.now());
      let failed = null;
      const slice = Promise.all(
        PAGES.map((p) => app.pages[p].evaluate((m) => window.__fuzz.run(m), ms)),
      ).catch((e) => (failed = e));
      await Promise.race([slice, finished]);
      // A page that cannot be reached: most likely the host went; the
      // watchdog tells.
      if (failed) await Promise.race([sleep(HANG_MS + 5000), finished]);
      if (failed && findings.length === 0) throw failed;
    }
    const elapsed = (Date.now() - started) / 1000;
    over = true;
    finish();
    await watchdog;

    if (findings.length === 0) {
      for (const p of PAGES) await app.pages[p].evaluate(() => window.__fuzz.stop());
      for (const p of PAGES) looks[p] = await app.pages[p].evaluate(() => window.__fuzz.look());
    }
    const figures = PAGES.map((p) => {
      const c = looks[p]?.counts ?? {};
      const rate = Math.round((c.calls ?? 0) / elapsed);
      const sweep = `sweep ${looks[p]?.sweepAt ?? '?'}/${sweepSizes[p]}`;
      const slowest = `longest waits: ${(looks[p]?.slowest ?? []).join(', ')}`;
      return `${p}: ${JSON.stringify(c)}, ${rate} calls/s, ${sweep}, ${slowest}`;
    });
    t.diagnostic(`seed ${SEED} (CORVANE_FUZZ_SEED), ${elapsed.toFixed(1)} s`);
    for (const f of figures) t.diagnostic(f);
    t.diagnostic(
      `findings: ${findings.length} (host ended: ${app.proc.running() ? 0 : 1}, stopped answering: ${
        findings.filter((f) => f.includes('stopped answering')).length
      })`,
    );
    if (findings.length) {
      t.diagnostic(`the host's last words: ${app.stderr().slice(-1500)}`);
      if (stack) t.diagnostic(`the host's UI thread:\n${stack}`);
    }
    assert.deepEqual(findings, [], findings.join('\n'));

    for (const c of PAGES.map((p) => looks[p].counts))
      assert.ok(c.refused > 0 && c.ok > 0, JSON.stringify(c));
    for (const page of PAGES)
      assert.equal((await app.invoke(page, 'window_scale_factor')).ok, true, page);
    assert.ok(app.proc.running(), 'the app is running');
    const after = readStore(world);
    assert.deepEqual(before.sentinel, { kept: 'before the fuzz run', list: [1, 2, 3] });
    assert.deepEqual(after.sentinel, before.sentinel);
    const escaped = [];
    const walk = (dir) => {
      for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (p === world.home.appData) continue;
        if (e.isDirectory()) walk(p);
        else if (e.name.toLowerCase().startsWith('fuzz-')) escaped.push(p);
      }
    };
    walk(world.home.root);
    assert.deepEqual(escaped, [], 'store files written outside the data folder');
  });
});
