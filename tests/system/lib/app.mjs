// Launching the real app and reaching its three pages over the web engine's
// remote debugging port with puppeteer-core.

import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startProcess, waitFor, withTimeout, sleep } from './proc.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const appBinary = process.env.CORVANE_BIN || path.join(repoRoot, 'build/bin/corvane');
/** The fast hotkey sender the desktop bindings run, beside the program. */
export const hotkeyBinary = path.join(path.dirname(appBinary), 'corvane-hotkey');
export const editorBinary =
  process.env.CORVANE_EDITOR_BIN || path.join(repoRoot, 'build/bin/corvane-test-editor');

export const PAGE_PATHS = { main: '/index.html', overlay: '/overlay.html', pill: '/pill.html' };
export const APP_ORIGIN = 'corvane://corvane.localhost';

/** A TCP port that was free a moment ago on 127.0.0.1. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function appBuilt() {
  return fs.existsSync(appBinary);
}

function pageKind(url) {
  try {
    const u = new URL(url);
    for (const [kind, p] of Object.entries(PAGE_PATHS)) if (u.pathname === p) return kind;
  } catch {
    // about:blank and the like
  }
  return null;
}

/** Chromium switches for a fake microphone playing `wavFile` in a loop. */
export function fakeMicFlags(wavFile) {
  return ['--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${wavFile}`];
}

/**
 * Starts build/bin/corvane with `env` (display, session bus, temporary home)
 * plus `extraEnv`, and, unless `connect` is false, waits until the three
 * pages answer through puppeteer with `window.__corvane` present.
 *
 * Returns an app handle: { proc, port, browser, pages: {main, overlay, pill},
 * invoke(), call(), exited, stop(), kill() }.
 */
export async function launchApp(
  env,
  {
    extraEnv = {},
    chromiumFlags = [],
    connect = true,
    remoteDebugging = true,
    timeoutMs = 60000,
    cwd,
    wrapper = [],
    binary = appBinary,
  } = {},
) {
  if (!appBuilt()) throw new Error(`app not built: ${appBinary}`);
  const port = await freePort();
  const appEnv = { ...env, ...extraEnv, QT_QPA_PLATFORM: 'xcb', NO_AT_BRIDGE: '1' };
  if (remoteDebugging) appEnv.QTWEBENGINE_REMOTE_DEBUGGING = String(port);
  else if (connect) throw new Error('connect needs remoteDebugging');
  if (process.getuid?.() === 0) appEnv.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const flags = [
    env.QTWEBENGINE_CHROMIUM_FLAGS,
    extraEnv.QTWEBENGINE_CHROMIUM_FLAGS,
    ...chromiumFlags,
  ].filter(Boolean);
  if (flags.length) appEnv.QTWEBENGINE_CHROMIUM_FLAGS = flags.join(' ');

  const spawnedAt = Date.now();
  // `wrapper`: a command line the app runs under (another user, a session's namespace).
  const [cmd, ...args] = [...wrapper, binary];
  const proc = startProcess('corvane', cmd, args, { env: appEnv, cwd: cwd ?? env.HOME });
  const app = {
    proc,
    pid: proc.pid,
    port,
    spawnedAt,
    browser: null,
    pages: {},
    exited: proc.exited,
    stderr: () => proc.err,
    stdout: () => proc.out,
  };

  app.connect = async () => {
    await waitFor(
      async () => {
        if (!proc.running())
          throw new Error(
            `app exited early: ${JSON.stringify(proc.exitInfo)}\n${proc.err.slice(-3000)}`,
          );
        const r = await fetch(`http://127.0.0.1:${port}/json/version`, {
          signal: AbortSignal.timeout(2000),
        });
        return r.ok;
      },
      { timeoutMs, intervalMs: 200, what: 'the remote debugging port' },
    );
    app.browser = await puppeteer.connect({
      browserURL: `http://127.0.0.1:${port}`,
      defaultViewport: null, // never resize the real windows' views
      protocolTimeout: 30000,
    });
    await waitFor(
      async () => {
        const found = {};
        for (const page of await app.browser.pages()) {
          const kind = pageKind(page.url());
          if (kind) found[kind] = page;
        }
        if (Object.keys(found).length < 3) return false;
        app.pages = found;
        return true;
      },
      { timeoutMs, intervalMs: 250, what: 'the main, overlay and pill pages' },
    );
    // Plain evaluate polling: puppeteer's waitForFunction relies on newer
    // engine features than the app's Chromium has.
    for (const [kind, page] of Object.entries(app.pages)) {
      await waitFor(() => page.evaluate(() => typeof window.__corvane?.invoke === 'function'), {
        timeoutMs,
        intervalMs: 150,
        what: `window.__corvane in the ${kind} page`,
      });
    }
    return app;
  };

  /** Calls a command from a page: resolves { ok: true, value } or { ok: false, error }. */
  app.invoke = (pageName, command, args) =>
    withTimeout(
      app.pages[pageName].evaluate(
        (c, a) =>
          window.__corvane.invoke(c, a).then(
            (value) => ({ ok: true, value: value === undefined ? null : value }),
            (error) => ({
              ok: false,
              error: typeof error === 'string' ? error : String(error?.message ?? error),
            }),
          ),
        command,
        args ?? {},
      ),
      20000,
      `${command} from ${pageName}`,
    );

  /** Like invoke, but resolves to the value and throws the error string. */
  app.call = async (pageName, command, args) => {
    const r = await app.invoke(pageName, command, args);
    if (!r.ok) throw new Error(`${command} rejected: ${r.error}`);
    return r.value;
  };

  /** Starts recording an event in a page; the recorded payloads are read with events(). */
  app.listen = (pageName, event) =>
    app.pages[pageName].evaluate(async (e) => {
      window.__testEvents ??= {};
      if (window.__testEvents[e]) return;
      window.__testEvents[e] = [];
      await window.__corvane.listen(e, (payload) => window.__testEvents[e].push(payload));
    }, event);

  app.events = (pageName, event) =>
    app.pages[pageName].evaluate((e) => window.__testEvents?.[e] ?? [], event);

  app.waitEvent = (pageName, event, { timeoutMs = 10000, count = 1 } = {}) =>
    waitFor(
      async () => {
        const got = await app.events(pageName, event);
        return got.length >= count ? got : null;
      },
      { timeoutMs, what: `event "${event}" in ${pageName}` },
    );

  app.disconnect = async () => {
    const b = app.browser;
    app.browser = null;
    if (b) await withTimeout(b.disconnect(), 5000, 'puppeteer disconnect').catch(() => {});
  };

  /** Ends the app: SIGTERM to its process group, SIGKILL after a grace period. */
  app.stop = async () => {
    await app.disconnect();
    return proc.stop('SIGTERM', 5000);
  };

  /** kill -9 of the app process only (its helpers die with their parent's pipe). */
  app.kill9 = async () => {
    await app.disconnect().catch(() => {});
    try {
      process.kill(proc.pid, 'SIGKILL');
    } catch {
      // gone
    }
    const info = await withTimeout(proc.exited, 10000, 'exit after SIGKILL');
    await sleep(100);
    await proc.stop('SIGKILL', 1000); // reap what is left of the group
    return info;
  };

  if (connect) {
    try {
      await app.connect();
    } catch (err) {
      await app.stop().catch(() => {});
      err.message += `\n--- app stderr ---\n${proc.err.slice(-4000)}`;
      throw err;
    }
  }
  return app;
}
