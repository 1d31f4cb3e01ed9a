// Helpers of the dictation system tests and benchmark: a world with the fake
// providers, a spoken WAV as the engine's fake microphone and the app started
// on a prepared data store; the fake server's control API; timed event
// recording in a page; the uploaded clip read back with ffprobe; the store
// file and the vault seen from outside the app.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach } from 'node:test';
import { fakeMicFlags } from './app.mjs';
import { makeSpeechWav } from './media.mjs';
import { run, sleep, waitFor } from './proc.mjs';
import { startWorld } from './world.mjs';
import { settleStartup, startXTestDriver } from './keys-support.mjs';

export const STT_PATH = '/openai/v1/audio/transcriptions';
export const CHAT_PATH = '/openai/v1/chat/completions';
export const SPOKEN = 'open vs code now';

/** Writes the app's store file before it starts (a JSON value, or raw bytes). */
export function writeStore(world, content) {
  fs.mkdirSync(world.home.appData, { recursive: true });
  const bytes = Buffer.isBuffer(content) ? content : JSON.stringify(content);
  fs.writeFileSync(world.home.storeFile, bytes);
}

/** The app's data store as a fresh start reads it (null while the snapshot is missing). */
export function readStore(world) {
  return readStoreFile(world.home.storeFile);
}

// FNV-1a 64 of the snapshot's bytes, as the journal's first line names it,
// in two 32-bit halves (the prime is 2^40 + 0x1b3).
function digestOf(bytes) {
  let hi = 0xcbf29ce4;
  let lo = 0x84222325;
  for (const b of bytes) {
    lo = (lo ^ b) >>> 0;
    const low = lo * 0x1b3;
    hi = (Math.imul(hi, 0x1b3) + Math.floor(low / 2 ** 32) + (lo << 8)) >>> 0;
    lo = low >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

/**
 * A journaled store file read from outside the app: the snapshot `file`,
 * then the changes of `file.journal` when its first line names this
 * snapshot; a last line without its newline is dropped. Null while the
 * snapshot is missing or unreadable.
 */
export function readStoreFile(file) {
  let bytes, data;
  try {
    bytes = fs.readFileSync(file);
    data = JSON.parse(bytes.toString('utf8'));
  } catch {
    return null;
  }
  let lines;
  try {
    lines = fs.readFileSync(`${file}.journal`, 'utf8').split('\n');
  } catch {
    return data;
  }
  lines.pop();
  const [header, ...changes] = lines;
  if (!header || JSON.parse(header).after !== digestOf(bytes)) return data;
  for (const line of changes) {
    const c = JSON.parse(line);
    if (c.op === 'clear') data = {};
    else if (c.op === 'set') data[c.key] = c.value;
    else if (c.op === 'remove') delete data[c.key];
    else if (c.op === 'splice') data[c.key].splice(c.start, c.deleteCount, ...c.items);
  }
  return data;
}

/** The raw bytes of the data store's files (snapshot and journal) as one text. */
export function storeFilesText(world) {
  return [world.home.storeFile, `${world.home.storeFile}.journal`]
    .map((f) => (fs.existsSync(f) ? fs.readFileSync(f, 'utf8') : ''))
    .join('\n');
}

/** A store holding a Groq key in clear, as files written before keys moved to the vault. */
export const storeWithKey = (key = 'gsk-test-dictation') => ({
  settings: { groqApiKey: key, onboardingDone: true },
});

/** The vault entry of one account, through secret-tool on the world's bus ('' when absent). */
export async function vaultLookup(world, account) {
  const r = await run('secret-tool', ['lookup', 'service', 'Corvane', 'account', account], {
    env: world.env,
    timeoutMs: 10000,
  }).catch((e) => (e.code === 1 ? { stdout: '' } : Promise.reject(e)));
  return r.stdout;
}

export async function vaultClear(world, account) {
  await run('secret-tool', ['clear', 'service', 'Corvane', 'account', account], {
    env: world.env,
    timeoutMs: 10000,
  }).catch((e) => (e.code === 1 ? null : Promise.reject(e))); // 1: there was nothing to clear
}

// Every control handle made in this process, for checkScriptedRequests.
const liveFakes = new Set();

/**
 * For a describe body: after each test, every request the fake providers
 * answered from a script must have passed the server's own validation. A
 * scripted answer is sent whatever the request looked like, so without this
 * a malformed upload or chat body would go unnoticed.
 */
export function checkScriptedRequests() {
  afterEach(async () => {
    for (const fake of liveFakes) {
      const bad = (await fake.received())
        .filter((r) => r.scripted && r.problems?.length)
        .map((r) => `${r.method} ${r.path}: ${r.problems.join('; ')}`);
      assert.deepEqual(bad, [], 'scripted requests the fake providers found faulty');
    }
  });
}

/** The fake provider server's control API. */
export function fakeControl(fp) {
  const call = async (method, p, body) => {
    const r = await fetch(`${fp.origin}${p}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(10000),
    });
    if (!r.ok) throw new Error(`fake control ${p}: ${r.status} ${await r.text()}`);
    return r.json();
  };
  const control = {
    script: (entries) => call('POST', '/__control/script', entries),
    reset: () => call('POST', '/__control/reset'),
    received: () => call('GET', '/__control/received'),
    /** What one provider's model list holds and which ids it answers "model not found" for. */
    models: (change) => call('POST', '/__control/models', change),
    /** The OpenAI-compatible server's key (null: none needed) and models. */
    compatible: (change) => call('POST', '/__control/compatible', change),
    /** Requests received on `p` so far. */
    async on(p) {
      return (await call('GET', '/__control/received')).filter((r) => r.path === p);
    },
    /** One transcription answer and, unless polish is null, one polish answer. */
    dictation: (transcript, polish) =>
      call('POST', '/__control/script', [
        { path: STT_PATH, json: { text: transcript } },
        ...(polish === null
          ? []
          : [
              {
                path: CHAT_PATH,
                json: { choices: [{ message: { content: polish } }] },
              },
            ]),
      ]),
  };
  liveFakes.add(control);
  fp.proc?.exited?.then(() => liveFakes.delete(control));
  return control;
}

/** The named multipart fields of a recorded upload as { name: value | file part }. */
export function uploadFields(rec) {
  return Object.fromEntries(
    (rec.multipart ?? []).map((p) => [p.name, p.filename === undefined ? p.value : p]),
  );
}

/**
 * Reads an uploaded clip with ffprobe: { formatName, streams: [codec_name…],
 * seconds }. MediaRecorder's WebM carries no duration header, so the length
 * is the sum of the audio packets' durations.
 */
export async function probeClip(base64, dir) {
  const file = path.join(dir, `clip-${Date.now()}.webm`);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  try {
    const { stdout } = await run(
      'ffprobe',
      ['-v', 'error', '-show_format', '-show_streams', '-show_packets', '-of', 'json', file],
      { timeoutMs: 20000 },
    );
    const info = JSON.parse(stdout);
    const packets = info.packets ?? [];
    let seconds = packets.reduce((sum, p) => sum + (Number(p.duration_time) || 0), 0);
    if (!seconds && packets.length > 1) {
      // No packet durations: span of the time stamps plus one frame.
      const pts = packets.map((p) => Number(p.pts_time)).filter(Number.isFinite);
      seconds = Math.max(...pts) - Math.min(...pts) + 0.02;
    }
    return {
      formatName: info.format?.format_name ?? '',
      streams: (info.streams ?? []).map((s) => s.codec_name),
      packets: packets.length,
      seconds,
    };
  } finally {
    fs.rmSync(file, { force: true });
  }
}

/**
 * Records `events` in a page with their arrival time (wall clock, ms):
 * window.__timed[name] = [{ at, payload }]. Installs the listeners once;
 * each call forgets what was recorded before.
 */
export async function recordTimed(app, pageName, events) {
  await app.pages[pageName].evaluate(async (names) => {
    window.__timed ??= {};
    for (const n of names) {
      if (window.__timed[n]) {
        window.__timed[n].length = 0;
        continue;
      }
      window.__timed[n] = [];
      await window.__corvane.listen(n, (payload) =>
        window.__timed[n].push({ at: Date.now(), payload }),
      );
    }
  }, events);
}

export const timed = (app, pageName, event) =>
  app.pages[pageName].evaluate((n) => window.__timed?.[n] ?? [], event);

/** The pill states seen since recording began, repeats of the same state folded into one. */
export async function pillStates(app) {
  const seen = (await timed(app, 'pill', 'pill-state')).map((e) => e.payload?.state);
  return seen.filter((s, i) => i === 0 || s !== seen[i - 1]);
}

/** Waits until the pill's last state is `state` and has been seen after `after` (a count of states). */
export async function waitPillState(app, state, { timeoutMs = 15000, after = 0 } = {}) {
  return waitFor(
    async () => {
      const states = await pillStates(app);
      return states.length > after && states.at(-1) === state ? states : null;
    },
    {
      timeoutMs,
      what: `pill state "${state}" (seen: ${JSON.stringify(await pillStates(app).catch(() => []))})`,
    },
  );
}

/** The clipboard as another X client reads it (xclip). */
export async function xClipboard(world) {
  const r = await run('xclip', ['-o', '-selection', 'clipboard'], {
    env: world.env,
    timeoutMs: 5000,
  }).catch(() => ({
    stdout: null,
  }));
  return r.stdout;
}

/** Puts text on the clipboard from another X client (xclip keeps serving it in the background). */
export async function setXClipboard(world, text) {
  await run('xclip', ['-i', '-selection', 'clipboard'], {
    env: world.env,
    input: text,
    timeoutMs: 5000,
  });
  await waitFor(async () => (await xClipboard(world)) === text, {
    what: 'the clipboard set by xclip',
  });
}

/**
 * A world for dictation: display, bus, keyring, the fake providers, a spoken
 * WAV for the fake microphone and an XTest driver. launch(store) writes the
 * store file (unless undefined) and starts the app on them, settled; its
 * `env` adds environment variables to the app's, and `fakeMic: false` leaves
 * the engine's fake capture device out (the app then records from the
 * system's sound server, see sound-server.mjs). teardown() ends the world.
 * `fakeArgs` go to the fake provider server (e.g. ['--compatible', PREFIX]).
 */
export async function startDictationWorld({ spoken = SPOKEN, fakeArgs = [] } = {}) {
  const world = await startWorld({ tray: true });
  try {
    const fp = await world.startFakeProviders({ args: fakeArgs });
    const wav = await makeSpeechWav(spoken, path.join(world.home.root, 'voice.wav'));
    const driver = await startXTestDriver(world);
    const ctx = {
      world,
      fp,
      fake: fakeControl(fp),
      wav,
      driver,
      pillWindow: null,
      teardown: () => world.teardown(),
    };
    ctx.launch = async (
      store,
      { chromiumFlags = [], env = {}, fakeMic = true, binary = undefined, wrapper = [] } = {},
    ) => {
      if (store !== undefined) writeStore(world, store);
      const app = await world.launchApp({
        ...(binary ? { binary } : {}),
        wrapper,
        extraEnv: { ...fp.env, ...env },
        chromiumFlags: [...(fakeMic ? fakeMicFlags(wav) : []), ...chromiumFlags],
      });
      await settleStartup(app);
      ctx.pillWindow = await world.x.findWindow('Corvane Recording');
      return app;
    };
    return ctx;
  } catch (err) {
    await world.teardown();
    throw err;
  }
}

/**
 * A test's fresh start over the window it speaks into: the last one (if any)
 * closed, the one `open()` starts in front, the fake providers reset, the
 * clipboard holding "before", the pill's states and toasts recorded anew.
 * Returns the new window.
 */
export async function freshTarget(ctx, app, last, open) {
  await last?.close().catch(() => {});
  const target = await open();
  await target.focus();
  await ctx.fake.reset();
  await setXClipboard(ctx.world, 'before');
  await recordTimed(app, 'pill', ['pill-state', 'show-toast']);
  return target;
}

/** Holds a key for `ms` with the XTest driver; returns { down, up } (driver clock, ms). */
export async function holdKey(driver, key, ms) {
  const down = await driver.down(key);
  await sleep(Math.max(0, ms - 2));
  const up = await driver.up(key);
  return { down, up };
}

/**
 * Centres of the pill's Cancel and Confirm buttons in root coordinates: the
 * buttons' boxes in the pill page plus the pill window's origin.
 */
export async function pillButtonCentres(app, x, pillWindow) {
  // The capsule grows into its hands-free shape with a transition, and the
  // window takes clicks only once its input band is set: wait for both.
  let last = '';
  await waitFor(
    async () => {
      const [boxes, region] = await Promise.all([pillButtonBoxes(app), x.inputRegion(pillWindow)]);
      const now = JSON.stringify(boxes);
      const settled = now === last && boxes.Confirm.width >= 20 && region.length > 0;
      last = now;
      return settled;
    },
    {
      timeoutMs: 10000,
      intervalMs: 150,
      what: 'the hands-free pill buttons to settle',
    },
  );
  return pillButtonsOnScreen(app, x, pillWindow);
}

function pillButtonBoxes(app) {
  return app.pages.pill.evaluate(() =>
    Object.fromEntries(
      ['Cancel', 'Confirm'].map((name) => {
        const r = document.querySelector(`[aria-label="${name}"]`).getBoundingClientRect();
        return [name, { x: r.x, y: r.y, width: r.width, height: r.height }];
      }),
    ),
  );
}

async function pillButtonsOnScreen(app, x, pillWindow) {
  const g = await x.geometry(pillWindow);
  const boxes = await app.pages.pill.evaluate(() =>
    Object.fromEntries(
      ['Cancel', 'Confirm'].map((name) => {
        const r = document.querySelector(`[aria-label="${name}"]`).getBoundingClientRect();
        return [
          name,
          {
            x: r.x + r.width / 2,
            y: r.y + r.height / 2,
            width: r.width,
            height: r.height,
          },
        ];
      }),
    ),
  );
  const at = (b) => ({
    x: Math.round(g.x + b.x),
    y: Math.round(g.y + b.y),
    width: b.width,
    height: b.height,
  });
  return { cancel: at(boxes.Cancel), confirm: at(boxes.Confirm), window: g };
}
