// Child processes of a test run. Every process the harness starts carries the
// run's marker variable in its environment and runs in its own process group;
// teardown kills the groups it spawned and then every process whose
// environment still carries the marker (daemons that forked away: dbus-daemon,
// gnome-keyring-daemon, web engine helpers). Nothing else is ever signalled.

import { spawn, execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';

export const RUN_MARKER_VAR = 'CORVANE_TEST_RUN';
export const runMarker = process.env[RUN_MARKER_VAR] || randomUUID();

const spawned = new Set(); // live children: { child, name }

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Polls `probe` until it returns a truthy value (returned) or `timeoutMs` passes (throws). */
export async function waitFor(
  probe,
  { timeoutMs = 10000, intervalMs = 100, what = 'condition' } = {},
) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() >= deadline) {
      const why = lastError ? ` (last error: ${lastError.message ?? lastError})` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${why}`);
    }
    await sleep(intervalMs);
  }
}

/** Resolves to the promise's value, or to null when it has not settled within `ms` (the timer is cleared either way). */
export function within(promise, ms) {
  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Rejects with a clear message when `promise` does not settle in time. */
export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

let worldCount = 0;
/** A marker of its own for one world of this run (its processes can be ended apart from other worlds'). */
export function newWorldMarker() {
  worldCount += 1;
  return `${runMarker}.w${worldCount}`;
}

/** The environment with a run marker: the one already in `env` (a world's), else this run's. */
export function markedEnv(env) {
  const own = env[RUN_MARKER_VAR];
  return { ...env, [RUN_MARKER_VAR]: own?.startsWith(runMarker) ? own : runMarker };
}

/**
 * Starts a long-running process in its own process group. Output is kept
 * (bounded) in `out`/`err` and optionally echoed for debugging with
 * CORVANE_TEST_VERBOSE=1. The returned handle's `exited` promise resolves to
 * { code, signal }.
 */
export function startProcess(name, cmd, args, { env = process.env, cwd, stdio } = {}) {
  const child = spawn(cmd, args, {
    env: markedEnv(env),
    cwd,
    detached: true, // own process group, so the group can be killed as a whole
    stdio: stdio ?? ['ignore', 'pipe', 'pipe'],
  });
  const handle = { name, child, pid: child.pid, out: '', err: '', exitInfo: null };
  const keep = (key) => (chunk) => {
    handle[key] = (handle[key] + chunk.toString()).slice(-200000);
    if (process.env.CORVANE_TEST_VERBOSE) process.stderr.write(`[${name}] ${chunk}`);
  };
  child.stdout?.on('data', keep('out'));
  child.stderr?.on('data', keep('err'));
  const entry = { child, name };
  spawned.add(entry);
  handle.exited = new Promise((resolve) => {
    child.on('error', (error) => {
      spawned.delete(entry);
      handle.exitInfo = { code: null, signal: null, error };
      resolve(handle.exitInfo);
    });
    child.on('exit', (code, signal) => {
      spawned.delete(entry);
      handle.exitInfo = { code, signal };
      resolve(handle.exitInfo);
    });
  });
  handle.running = () => handle.exitInfo === null;
  handle.stop = (signal = 'SIGTERM', graceMs = 3000) => stopProcess(handle, signal, graceMs);
  return handle;
}

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
    return true;
  } catch {
    try {
      process.kill(pid, signal);
      return true;
    } catch {
      return false;
    }
  }
}

/** Signals the process group, escalating to SIGKILL after `graceMs`; resolves when the leader exited. */
export async function stopProcess(handle, signal = 'SIGTERM', graceMs = 3000) {
  if (!handle.running()) {
    killGroup(handle.pid, 'SIGKILL'); // leftovers of the group, if any
    return handle.exitInfo;
  }
  killGroup(handle.pid, signal);
  const done = await within(handle.exited, graceMs);
  if (done) {
    killGroup(handle.pid, 'SIGKILL');
    return done;
  }
  killGroup(handle.pid, 'SIGKILL');
  return withTimeout(handle.exited, 5000, `exit of ${handle.name}`);
}

/** Runs a short command to completion; rejects on a non-zero exit or after `timeoutMs`. */
export function run(cmd, args, { env = process.env, timeoutMs = 10000, input, cwd } = {}) {
  return new Promise((resolve, reject) => {
    const child = execFile(
      cmd,
      args,
      { env: markedEnv(env), timeout: timeoutMs, killSignal: 'SIGKILL', cwd, maxBuffer: 16 << 20 },
      (error, stdout, stderr) => {
        if (error) {
          error.message = `${cmd} ${args.join(' ')}: ${error.message}${stderr ? `\n${stderr}` : ''}`;
          error.stdout = stdout;
          error.stderr = stderr;
          reject(error);
        } else resolve({ stdout, stderr });
      },
    );
    if (input !== undefined) child.stdin.end(input);
  });
}

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

// This process and its ancestors are never cleanup targets, even if a caller
// exported the marker variable around the whole run.
function ancestors() {
  const set = new Set();
  for (let pid = process.pid; pid > 1 && !set.has(pid); pid = parentOf(pid)) set.add(pid);
  return set;
}

/**
 * PIDs of processes whose initial environment carries `marker` exactly, or,
 * without one, any marker of this run (this run's or one of its worlds').
 */
export function markedPids(marker) {
  const needle = Buffer.from(
    marker ? `\0${RUN_MARKER_VAR}=${marker}\0` : `\0${RUN_MARKER_VAR}=${runMarker}`,
  );
  const pids = [];
  const spare = ancestors();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const pid = Number(name);
    if (spare.has(pid)) continue;
    try {
      const env = Buffer.concat([Buffer.from([0]), fs.readFileSync(`/proc/${pid}/environ`)]);
      if (env.includes(needle)) pids.push(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

/** Kills every process carrying exactly this (world) marker. */
export function killMarked(marker) {
  for (const pid of markedPids(marker)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

/** Synchronous last-resort cleanup: kills every spawned group and every process of this run. */
export function killEverything() {
  for (const { child } of spawned) killGroup(child.pid, 'SIGKILL');
  spawned.clear();
  for (const pid of markedPids()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

// A detached watcher that outlives a test process killed with SIGKILL (no
// exit hook runs then): once this process is gone it kills whatever still
// carries this run's marker. It carries no marker itself.
function startGuardian() {
  const script = [
    `while kill -0 ${process.pid} 2>/dev/null; do sleep 1; done`,
    `for f in $(grep -lz '^${RUN_MARKER_VAR}=${runMarker}' /proc/[0-9]*/environ 2>/dev/null); do`,
    '  p=${f#/proc/}; kill -9 "${p%/environ}" 2>/dev/null',
    'done',
  ].join('\n');
  const env = { ...process.env };
  delete env[RUN_MARKER_VAR];
  const guardian = spawn('/bin/sh', ['-c', script], { env, detached: true, stdio: 'ignore' });
  guardian.unref();
}

let exitHooksInstalled = false;
export function installExitHooks() {
  if (exitHooksInstalled) return;
  exitHooksInstalled = true;
  startGuardian();
  process.on('exit', killEverything);
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(sig, () => {
      killEverything();
      process.exit(128 + (sig === 'SIGINT' ? 2 : sig === 'SIGTERM' ? 15 : 1));
    });
  }
}
