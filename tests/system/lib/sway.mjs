// A headless sway session for the Wayland suites. sway refuses to run as
// root, so the session runs as an unprivileged user (nobody) with its own
// home, runtime folder, session bus and unlocked keyring; everything in it
// (sway, XWayland, the bus, the app, the target windows, wl-copy's server)
// lives in a private PID namespace whose first process is ours, so all of
// it ends when that process ends (`unshare --kill-child`). Programs join the
// session with `session.wrap()`: nsenter into the namespace, then setpriv to
// the user.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { run, startProcess, waitFor } from './proc.mjs';
import { appBinary, editorBinary, fakeMicFlags, hotkeyBinary, launchApp } from './app.mjs';
import { makeSpeechWav } from './media.mjs';
import { startFakeProviders } from './fake-providers.mjs';
import { settleStartup } from './keys-support.mjs';
import { fakeControl, readStoreFile, storeWithKey } from './dictation-support.mjs';

const USER = { uid: 65534, gid: 65534 }; // nobody:nogroup

const usable = new Map();
/**
 * `file` as the session's user can run it: the file itself when that user
 * reaches it, else a copy in a folder open to all (a checkout under a
 * private folder, such as a CI clone in a fresh temporary folder, is closed
 * to other users). The copy is kept and reused while the file is unchanged.
 */
export function userBinary(file) {
  if (usable.has(file)) return usable.get(file);
  const reach = spawnSync('setpriv', [
    `--reuid=${USER.uid}`,
    `--regid=${USER.gid}`,
    '--clear-groups',
    'test',
    '-x',
    file,
  ]);
  let result = file;
  if (reach.status !== 0) {
    const dir = path.join(os.tmpdir(), 'corvane-session-bin');
    fs.mkdirSync(dir, { recursive: true, mode: 0o755 });
    fs.chmodSync(dir, 0o755);
    result = path.join(dir, path.basename(file));
    const from = fs.statSync(file);
    const to = fs.existsSync(result) ? fs.statSync(result) : null;
    if (!to || to.size !== from.size || to.mtimeMs !== from.mtimeMs) {
      fs.copyFileSync(file, `${result}.new`);
      fs.chmodSync(`${result}.new`, 0o755);
      fs.utimesSync(`${result}.new`, from.atime, from.mtime);
      fs.renameSync(`${result}.new`, result);
    }
  }
  usable.set(file, result);
  return result;
}
const TOOLS = [
  'sway',
  'swaymsg',
  'wtype',
  'wl-copy',
  'wl-paste',
  'Xwayland',
  'grim',
  'setpriv',
  'nsenter',
  'unshare',
];

/** Why this machine cannot run the session, or null when it can. */
export function swayMissing() {
  if (process.getuid?.() !== 0)
    return 'the sway session needs root (it runs sway as the unprivileged user nobody in a PID namespace)';
  const PATH = (process.env.PATH || '/usr/bin:/bin').split(':');
  const missing = TOOLS.filter((t) => !PATH.some((d) => fs.existsSync(path.join(d, t))));
  return missing.length ? `not installed: ${missing.join(' ')}` : null;
}

/**
 * Starts sway headless with `config` lines added to its configuration
 * (bindings). Returns the session: `env` (the user's environment inside it),
 * `dir` (a folder the user can read; `home` is the user's own),
 * `wrap(...)` for launchApp's wrapper, `run(cmd, args)`, `spawn(name, cmd,
 * args, env)`, `swaymsg(...)`, `focused()`, `clipboard()`, `setClipboard()`,
 * `stop()`.
 */
export async function startSwaySession({ config = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-sway-'));
  fs.chmodSync(dir, 0o755);
  const home = path.join(dir, 'home');
  const runtime = path.join(dir, 'runtime');
  for (const d of [
    home,
    runtime,
    ...['.local', '.local/share', '.config'].map((d) => path.join(home, d)),
  ]) {
    fs.mkdirSync(d, { recursive: true, mode: 0o700 });
    fs.chownSync(d, USER.uid, USER.gid);
  }
  const envFile = path.join(home, 'session.env');
  fs.writeFileSync(
    path.join(dir, 'sway.conf'),
    [
      'xwayland enable',
      'output HEADLESS-1 resolution 1600x900 position 0 0',
      'focus_follows_mouse no',
      // The environment sway gives its children, for everything we start in it.
      `exec env > ${envFile}.part && mv ${envFile}.part ${envFile}`,
      ...config,
      '',
    ].join('\n'),
  );
  const base = {
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    PATH: process.env.PATH || '/usr/bin:/bin',
    LANG: 'C.UTF-8',
  };
  const userCmd = ['setpriv', `--reuid=${USER.uid}`, `--regid=${USER.gid}`, '--clear-groups'];
  // The namespace's first process (root): the user's bus and keyring, then sway.
  const script = [
    `${userCmd.join(' ')} sh -c '`,
    'eval "$(dbus-launch --sh-syntax)"; export DBUS_SESSION_BUS_ADDRESS;',
    'printf pw | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null;',
    `WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman exec sway -c ${dir}/sway.conf' &`,
    'wait',
  ].join(' ');
  const ns = startProcess(
    'sway-session',
    'unshare',
    ['--pid', '--fork', '--kill-child', 'sh', '-c', script],
    {
      env: base,
    },
  );
  const session = { dir, home, ns };
  session.stop = async () => {
    await ns.stop('SIGTERM', 3000);
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const leader = await waitFor(
      () => {
        if (!ns.running()) throw new Error(`the session ended: ${ns.err.slice(-2000)}`);
        const kids = fs.readFileSync(`/proc/${ns.pid}/task/${ns.pid}/children`, 'utf8').trim();
        return kids ? Number(kids.split(/\s+/)[0]) : null;
      },
      { timeoutMs: 10000, what: 'the session namespace' },
    );
    const vars = await waitFor(() => fs.existsSync(envFile) && fs.readFileSync(envFile, 'utf8'), {
      timeoutMs: 20000,
      what: `sway to start (${ns.err.slice(-500)})`,
    });
    const env = {};
    for (const line of vars.split('\n')) {
      const m = /^([A-Z_][A-Z0-9_]*)=(.*)$/.exec(line);
      if (m) env[m[1]] = m[2];
    }
    session.env = { ...base, ...env };
    for (const v of ['WAYLAND_DISPLAY', 'DISPLAY', 'SWAYSOCK', 'DBUS_SESSION_BUS_ADDRESS'])
      if (!session.env[v]) throw new Error(`sway's environment lacks ${v}`);
    session.wrap = () => ['nsenter', `--target=${leader}`, '--pid', '--', ...userCmd];
    session.run = (cmd, args = [], opts = {}) => {
      const [w, ...wargs] = session.wrap();
      return run(w, [...wargs, cmd, ...args], { env: session.env, timeoutMs: 15000, ...opts });
    };
    session.spawn = (name, cmd, args = [], extraEnv = {}) => {
      const [w, ...wargs] = session.wrap();
      return startProcess(name, w, [...wargs, cmd, ...args], {
        env: { ...session.env, ...extraEnv },
      });
    };
    session.swaymsg = async (...args) => (await session.run('swaymsg', args)).stdout;
    session.tree = async () => JSON.parse(await session.swaymsg('-t', 'get_tree'));
    session.focused = async () => {
      const find = (n) =>
        n.focused ? n : [...(n.nodes ?? []), ...(n.floating_nodes ?? [])].map(find).find(Boolean);
      return find(await session.tree()) ?? null;
    };
    session.clipboard = async () =>
      (await session.run('wl-paste', ['--no-newline']).catch((e) => ({ stdout: `<${e.message}>` })))
        .stdout;
    // wl-copy serves the text from a process of its own, in the session,
    // which keeps the standard streams it was given: none are given here,
    // so only the first process is waited for.
    session.setClipboard = async (text) => {
      const [w, ...wargs] = session.wrap();
      const p = startProcess('wl-copy', w, [...wargs, 'wl-copy', '--', text], {
        env: session.env,
        stdio: 'ignore',
      });
      const info = await p.exited;
      if (info.code !== 0) throw new Error(`wl-copy failed: ${JSON.stringify(info)}`);
      await waitFor(async () => (await session.clipboard()) === text, { what: 'wl-copy to serve' });
    };
    session.wtype = (...args) => session.run('wtype', args);
    await waitFor(async () => (await session.swaymsg('-t', 'get_version')).includes('sway'), {
      timeoutMs: 10000,
      what: 'sway IPC',
    });
    return session;
  } catch (err) {
    await session.stop();
    throw err;
  }
}

/**
 * The sway bindings that hand a key's press and release to the app, through
 * the fast sender (as the README binds them), or through the program itself
 * (`corvane --hotkey`) with `{ sender: 'program' }`.
 */
export function hotkeyBindings(key, feature, { sender = 'fast' } = {}) {
  const command = sender === 'fast' ? userBinary(hotkeyBinary) : `${userBinary(appBinary)} --hotkey`;
  return [
    `bindsym --no-repeat ${key} exec ${command} ${feature} press`,
    `bindsym --release ${key} exec ${command} ${feature} release`,
  ];
}

const EDITOR_APP_ID = 'corvane-test-editor';

// The pid of a process started through `wrap()` as the session's namespace
// numbers it (what sway reports): the deepest descendant of the wrapper.
function sessionPid(proc) {
  let pid = proc.pid;
  for (;;) {
    let kids = '';
    try {
      kids = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim();
    } catch {
      return null;
    }
    if (!kids) break;
    pid = Number(kids.split(/\s+/)[0]);
  }
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const ns = /^NSpid:\s+(.*)$/m.exec(status)?.[1].trim().split(/\s+/);
  return ns ? Number(ns.at(-1)) : pid;
}

/**
 * A sway session with the fake providers, a spoken WAV as microphone and
 * the app (store holding `key`) running in it, started up. Returns
 * { session, fp, fake, app, startNativeEditor(opts), transcriptions(), stop() }.
 */
export async function startSwayDictation({ key, spoken, config = [] }) {
  const session = await startSwaySession({ config });
  const ctx = { session };
  ctx.stop = async () => {
    await ctx.app?.stop().catch(() => {});
    await ctx.fp?.stop?.().catch(() => {});
    await session.stop();
  };
  try {
    ctx.fp = await startFakeProviders();
    ctx.fake = fakeControl(ctx.fp);
    const wav = await makeSpeechWav(spoken, path.join(session.dir, 'voice.wav'));
    fs.chmodSync(wav, 0o644);
    const storeFile = path.join(
      session.env.XDG_DATA_HOME,
      'com.corvane.desktop',
      'corvane-data.json',
    );
    await session.run('mkdir', ['-p', path.dirname(storeFile)]);
    fs.writeFileSync(storeFile, JSON.stringify(storeWithKey(key)));
    fs.chownSync(storeFile, USER.uid, USER.gid);
    // The transcription records in the store file, newest first.
    ctx.transcriptions = () => {
      try {
        return readStoreFile(storeFile)?.transcriptions ?? [];
      } catch {
        return []; // a journal line read while it was written
      }
    };
    ctx.app = await launchApp(session.env, {
      extraEnv: { ...ctx.fp.env, QTWEBENGINE_DISABLE_SANDBOX: '1' },
      chromiumFlags: fakeMicFlags(wav),
      wrapper: session.wrap(),
      binary: userBinary(appBinary),
    });
    await settleStartup(ctx.app);
    /** The test editor as a native Wayland window, focused; its text read from its file. */
    ctx.startNativeEditor = async ({ text, selectAll = false } = {}) => {
      const file = path.join(session.home, `editor-${Date.now()}.txt`);
      const keyFile = `${file}.keys`;
      const args = ['--out', file, '--keys', keyFile];
      if (text !== undefined) args.push('--text', text);
      if (selectAll) args.push('--select-all');
      const proc = session.spawn('editor', userBinary(editorBinary), args, { QT_QPA_PLATFORM: 'wayland' });
      const node = await waitFor(
        async () => {
          const n = await session.focused();
          return n?.app_id === EDITOR_APP_ID && n.pid === sessionPid(proc) ? n : null;
        },
        { timeoutMs: 15000, what: 'the native editor focused' },
      );
      await waitFor(() => fs.existsSync(file), { what: 'the editor text file' });
      const read = () => fs.readFileSync(file, 'utf8');
      return {
        node,
        read,
        /** The keys the editor received, as "press F8" lines. */
        keys: () =>
          fs.existsSync(keyFile)
            ? fs.readFileSync(keyFile, 'utf8').split('\n').filter(Boolean)
            : [],
        waitText: (expected, timeoutMs = 15000, intervalMs) =>
          waitFor(() => read() === expected, {
            timeoutMs,
            intervalMs,
            what: `editor text ${JSON.stringify(expected)} (has ${JSON.stringify(read())})`,
          }),
        close: () => proc.stop('SIGTERM', 2000),
      };
    };
    return ctx;
  } catch (err) {
    await ctx.stop();
    throw err;
  }
}
