// Per-test-file user session: a temporary HOME with its own XDG folders, a
// private D-Bus session bus and an unlocked gnome-keyring (Secret Service) on it.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { run, waitFor } from './proc.mjs';

/** Creates a temporary home; `remove()` deletes it. */
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-systest-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    data: path.join(root, 'home/.local/share'),
    config: path.join(root, 'home/.config'),
    cache: path.join(root, 'home/.cache'),
    runtime: path.join(root, 'runtime'),
    tmp: path.join(root, 'tmp'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  fs.chmodSync(dirs.runtime, 0o700);
  const env = {
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    // Per-session temporary folder too: sockets and locks named only by user
    // (QLocalServer without a path lands in TMPDIR) stay inside the world.
    TMPDIR: dirs.tmp,
  };
  return {
    ...dirs,
    env,
    /** The app's data folder and store file. */
    appData: path.join(dirs.data, 'com.corvane.desktop'),
    storeFile: path.join(dirs.data, 'com.corvane.desktop', 'corvane-data.json'),
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}

/**
 * Starts a session bus (dbus-launch) and an unlocked gnome-keyring on it.
 * Returns { env, busPid, stop() }. Both daemons fork away from us; they carry
 * the run marker in their environment, and stop() ends them by pid.
 */
export async function startSessionBus(env, { keyring = true, password = 'pw' } = {}) {
  const { stdout } = await run('dbus-launch', ['--sh-syntax'], { env, timeoutMs: 10000 });
  const addr = /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(stdout)?.[1];
  const busPid = Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(stdout)?.[1]);
  if (!addr || !busPid) throw new Error(`dbus-launch gave no address: ${stdout}`);
  const busEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: addr };
  const pids = [busPid];
  const stop = async () => {
    for (const pid of pids.reverse()) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
  };
  try {
    if (keyring) {
      const r = await run(
        'gnome-keyring-daemon',
        ['--daemonize', '--unlock', '--components=secrets'],
        {
          env: busEnv,
          input: password,
          timeoutMs: 15000,
        },
      );
      for (const line of r.stdout.split('\n')) {
        const m = /^(\w+)=(.*)$/.exec(line.trim());
        if (m) busEnv[m[1]] = m[2];
      }
      const pid = Number(/GNOME_KEYRING_PID=(\d+)/.exec(r.stdout)?.[1]);
      if (pid) pids.push(pid);
      // Ready when a value stored through the Secret Service reads back. A
      // failing look-up also exits with 1, so exit codes alone prove nothing.
      const probe = ['service', 'corvane-probe', 'account', 'probe'];
      await waitFor(
        async () => {
          try {
            await run('secret-tool', ['store', '--label=probe', ...probe], {
              env: busEnv,
              input: 'ready',
              timeoutMs: 5000,
            });
            const got = await run('secret-tool', ['lookup', ...probe], {
              env: busEnv,
              timeoutMs: 5000,
            });
            return got.stdout === 'ready';
          } catch {
            return false;
          }
        },
        { timeoutMs: 15000, what: 'Secret Service on the private bus' },
      );
      await run('secret-tool', ['clear', ...probe], { env: busEnv, timeoutMs: 5000 });
    }
    return { env: busEnv, busPid, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
