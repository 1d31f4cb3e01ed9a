// Helpers of the key, injection and vault system tests: a window that logs
// every key event it receives (xev), the test editor, a persistent XTest
// driver for timing, and hotkey records.

import fs from 'node:fs';
import path from 'node:path';
import { editorBinary } from './app.mjs';
import { sleep, waitFor, withTimeout } from './proc.mjs';

/** A `HotkeyBinding` without modifiers unless given. */
export const binding = (vk, mods = {}) => ({
  vk,
  ctrl: false,
  alt: false,
  shift: false,
  win: false,
  ...mods,
});

export const DEFAULT_HOTKEYS = {
  transcribe: binding(119),
  askAi: binding(120),
  transform: binding(121),
};

export const HOTKEY_EVENTS = [
  'f8-start',
  'f8-stop',
  'f9-start',
  'f9-stop',
  'transform-start',
  'transform-stop',
];

/**
 * Waits for the main page's start-up: it ends by pushing the hotkey table,
 * which clears the held flags, so no key may be held before it has landed.
 * The page marks its drawn window ready only once that sequence has ended.
 */
export async function settleStartup(app) {
  await waitFor(
    () => app.pages.main.evaluate(() => !!document.querySelector('.window[data-ready="true"]')),
    { timeoutMs: 30000, intervalMs: 100, what: 'the main page to finish its start-up' },
  );
}

/** Starts recording `names` in a page (once) and forgets what was recorded so far. */
export async function recordEvents(app, pageName, names) {
  for (const name of names) await app.listen(pageName, name);
  await app.pages[pageName].evaluate((list) => {
    for (const n of list) window.__testEvents[n].length = 0;
  }, names);
}

/** How many of each recorded event a page has seen, as { name: count }. */
export async function eventCounts(app, pageName, names) {
  return app.pages[pageName].evaluate(
    (list) => Object.fromEntries(list.map((n) => [n, window.__testEvents?.[n]?.length ?? 0])),
    names,
  );
}

/**
 * A top-level window that prints every key event delivered to it: xev, the
 * X server's own event tester, run by `world` (ended by its teardown).
 * The function keys the app listens for produce no text in an editor, so a
 * window that logs key events at the X level is the one sound way to tell
 * whether a key reached the application in front or was kept from it.
 *
 * Returns { id, proc, keys(), clear(), focus() }, where keys() lists the
 * events seen since the last clear() as { type: 'KeyPress'|'KeyRelease', key: keysym name }.
 */
export async function startKeyProbe(world, title = 'Corvane Key Probe') {
  const proc = world.start('xev', 'xev', [
    '-name',
    title,
    '-geometry',
    '400x300+700+300',
    '-event',
    'keyboard',
  ]);
  let text = '';
  proc.child.stdout.on('data', (chunk) => {
    text += chunk.toString();
  });
  // xev sets no WM_CLASS (what findWindow keys on); its window is the one named so with WM_COMMAND.
  const id = await waitFor(
    async () => {
      for (const candidate of await world.x.searchWindows(title))
        if (/"xev"/.test((await world.x.prop(candidate, 'WM_COMMAND').catch(() => null)) ?? ''))
          return candidate;
      return null;
    },
    { timeoutMs: 15000, what: `window "${title}"` },
  );
  await world.x.waitMapped(id);
  const parse = () =>
    [...text.matchAll(/(KeyPress|KeyRelease) event,[^]*?\(keysym 0x[0-9a-f]+, ([^)]+)\)/g)].map(
      (m) => ({
        type: m[1],
        key: m[2],
      }),
    );
  return {
    id,
    proc,
    keys: parse,
    clear: () => {
      text = '';
    },
    /** Activates the window and waits until the window manager reports it active. */
    focus: () => focusWindow(world.x, id),
  };
}

export async function focusWindow(x, id) {
  await waitFor(
    async () => {
      if ((await x.activeWindow()) === id) return true;
      await x.xdotool('windowactivate', '--sync', id).catch(() => {});
      return false;
    },
    { timeoutMs: 10000, intervalMs: 200, what: `window ${id} active` },
  );
  await sleep(100); // the client's own focus handling
}

/**
 * Starts build/bin/corvane-test-editor in `world` with its text mirrored to a
 * file and its key events logged to another; with `pasteDelayMs`, it pastes
 * that long after the paste shortcut (a slow application). Returns { id, proc, file,
 * text(), waitText(expected), keys() (["press F8", ...]), focus(), watch(onText) }.
 * watch(onText) calls onText(text, at) whenever the mirror file changes, `at`
 * the moment noticed (wall-clock ms, sub-millisecond); it returns the
 * watcher to close. (The folder is watched: the editor may replace the file
 * rather than rewrite it.)
 */
export async function startEditor(
  world,
  { text, selectAll = false, name = 'editor', pasteDelayMs } = {},
) {
  if (!fs.existsSync(editorBinary)) throw new Error(`test editor not built: ${editorBinary}`);
  const file = path.join(world.home.root, `${name}-${Date.now()}.txt`);
  const keyFile = `${file}.keys`;
  const args = ['--out', file, '--keys', keyFile];
  if (text !== undefined) args.push('--text', text);
  if (selectAll) args.push('--select-all');
  if (pasteDelayMs !== undefined) args.push('--paste-delay', String(pasteDelayMs));
  const proc = world.start(name, editorBinary, args, {
    env: { ...world.env, QT_QPA_PLATFORM: 'xcb' },
  });
  const id = await world.x.findWindow('Corvane Test Editor');
  await world.x.waitMapped(id);
  await waitFor(() => fs.existsSync(file), { what: 'the editor text file' });
  const read = () => fs.readFileSync(file, 'utf8');
  return {
    id,
    proc,
    file,
    text: read,
    keys: () =>
      fs.existsSync(keyFile) ? fs.readFileSync(keyFile, 'utf8').split('\n').filter(Boolean) : [],
    waitText: (expected, timeoutMs = 10000) =>
      waitFor(() => read() === expected, {
        timeoutMs,
        what: `editor text ${JSON.stringify(expected)} (has ${JSON.stringify(read())})`,
      }),
    focus: () => focusWindow(world.x, id),
    watch: (onText) =>
      fs.watch(path.dirname(file), (_, changed) => {
        if (changed !== path.basename(file)) return;
        const at = performance.timeOrigin + performance.now();
        let now;
        try {
          now = read();
        } catch {
          return;
        }
        onText(now, at);
      }),
    async close() {
      await proc.stop('SIGTERM', 2000);
      await waitFor(async () => (await world.x.clientWindows('Corvane Test Editor')).length === 0, {
        what: 'the editor window gone',
      });
    },
  };
}

/**
 * A clipboard manager in `world` (the test editor without a window): it
 * reads each new clipboard text at once. texts() lists what it has read.
 */
export async function startClipboardManager(world) {
  const file = path.join(world.home.root, `clipboard-manager-${Date.now()}.log`);
  fs.writeFileSync(file, '');
  const proc = world.start('clipboard-manager', editorBinary, ['--watch-clipboard', file], {
    env: { ...world.env, QT_QPA_PLATFORM: 'xcb' },
  });
  const texts = () =>
    fs
      .readFileSync(file, 'utf8')
      .split('\n')
      .slice(0, -1)
      .map((line) => line.replace(/\\(n|\\)/g, (_, c) => (c === 'n' ? '\n' : '\\')));
  return { proc, texts };
}

// XTest from one long-lived process: spawning xdotool per key costs several
// milliseconds, which would swamp the delays being measured. Each command line
// "down KEYSYM" / "up KEYSYM" is answered "ok MS" (or "fail ..."), MS being
// the wall-clock time in milliseconds taken right before the event was sent;
// "now" answers the driver's clock alone.
const XTEST_DRIVER = String.raw`
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("cannot open display")
print("ready", flush=True)
for line in sys.stdin:
    parts = line.split()
    if parts == ["now"]:
        print("ok %.3f" % (time.time() * 1000.0), flush=True)
        continue
    if len(parts) != 2 or parts[0] not in ("down", "up"):
        print("fail bad command", flush=True)
        continue
    code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(parts[1].encode()))
    if not code:
        print("fail no key " + parts[1], flush=True)
        continue
    sent_at = time.time() * 1000.0
    ok = xtst.XTestFakeKeyEvent(dpy, code, 1 if parts[0] == "down" else 0, 0)
    x11.XFlush(dpy)
    print(("ok %.3f" % sent_at) if ok else "fail XTestFakeKeyEvent", flush=True)
x11.XCloseDisplay(dpy)
`;

/** Starts the XTest driver in `world`. Returns { down(key), up(key), now() } resolving to the driver's clock (ms). */
export async function startXTestDriver(world) {
  const proc = world.start('xtest-driver', '/usr/bin/python3', ['-u', '-c', XTEST_DRIVER], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const waiting = [];
  let buffer = '';
  proc.child.stdout.on('data', (chunk) => {
    buffer += chunk.toString();
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      waiting.shift()?.(line);
    }
  });
  const nextLine = () =>
    withTimeout(new Promise((resolve) => waiting.push(resolve)), 10000, 'XTest driver answer');
  if ((await nextLine()) !== 'ready') throw new Error(`XTest driver did not start: ${proc.err}`);
  const send = async (command, key) => {
    const answer = nextLine();
    proc.child.stdin.write(key ? `${command} ${key}\n` : `${command}\n`);
    const line = await answer;
    const m = /^ok (\d+(?:\.\d+)?)$/.exec(line);
    if (!m) throw new Error(`XTest driver: ${line}`);
    return Number(m[1]);
  };
  return {
    proc,
    down: (key) => send('down', key),
    up: (key) => send('up', key),
    now: () => send('now'),
  };
}
