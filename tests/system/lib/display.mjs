// A private X display for one test file: Xvfb (1920x1080x24, on a free display
// number), optionally openbox as window manager and trayer as XEmbed
// notification area.

import crypto from 'node:crypto';
import fs from 'node:fs';
import { startProcess, run, waitFor } from './proc.mjs';

export const SCREEN = { width: 1920, height: 1080 };

const X_ARGS = [
  '-screen',
  '0',
  `${SCREEN.width}x${SCREEN.height}x24`,
  '-nolisten',
  'tcp',
  '-noreset',
  '+extension',
  'RECORD',
];

// Display numbers are drawn at random from a high range rather than taken
// first-free from :0: other tools on the machine use the low numbers with
// fixed values, and a client of theirs landing on our display (or ours on
// theirs) would make both sides fail in odd ways.
async function startXvfb(env) {
  for (let attempt = 0; attempt < 8; attempt++) {
    const number = 300 + crypto.randomInt(600);
    if (fs.existsSync(`/tmp/.X${number}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${number}`))
      continue;
    const display = `:${number}`;
    const xvfb = startProcess('Xvfb', 'Xvfb', [display, ...X_ARGS], { env });
    const xenv = { ...env, DISPLAY: display };
    delete xenv.WAYLAND_DISPLAY;
    const up = await waitFor(
      async () => {
        if (!xvfb.running()) return 'exited';
        await run('xdpyinfo', [], { env: xenv, timeoutMs: 3000 });
        return 'up';
      },
      { timeoutMs: 15000, what: `Xvfb on ${display}` },
    ).catch(() => 'timeout');
    if (up === 'up') return { xvfb, display, xenv };
    await xvfb.stop('SIGKILL');
  }
  throw new Error('could not start Xvfb on a free display');
}

/**
 * Starts Xvfb (+ openbox, + trayer). Returns { display, env, procs, stop() }, where env is
 * the environment to run X clients on that display.
 */
/** trayer as a notification area: a panel at the top right, as wide as its icons. */
export const TRAYER_ARGS = [
  '--edge',
  'top',
  '--align',
  'right',
  '--widthtype',
  'request',
  '--height',
  '24',
  '--transparent',
  'false',
];

export async function startDisplay({ windowManager = true, tray = true, env = process.env } = {}) {
  const { xvfb, display, xenv } = await startXvfb(env);
  const procs = [xvfb];
  const stop = async () => {
    for (const p of procs.reverse()) await p.stop('SIGTERM', 2000).catch(() => {});
  };
  try {
    if (windowManager) {
      const wm = startProcess('openbox', 'openbox', ['--sm-disable'], { env: xenv });
      procs.push(wm);
      await waitFor(
        async () =>
          /window id #/.test(
            (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: xenv })).stdout,
          ),
        { timeoutMs: 15000, what: 'openbox to manage the screen' },
      );
    }
    if (tray) {
      // Now and then the panel's first map request is lost while openbox is
      // still starting (the panel stays unmapped): start trayer again then.
      for (let attempt = 1; ; attempt++) {
        const trayer = startProcess('trayer', 'trayer', TRAYER_ARGS, { env: xenv });
        procs.push(trayer);
        const shown = await waitFor(() => trayWindow(xenv), {
          timeoutMs: 5000,
          what: 'trayer window',
        }).catch((e) => {
          if (attempt >= 3) throw e;
          return null;
        });
        if (shown) break;
        await trayer.stop('SIGTERM', 2000);
        procs.pop();
      }
    }
    return { display, env: xenv, procs, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

/** The trayer panel window id (decimal string), or null. */
export async function trayWindow(env) {
  const r = await run('xdotool', ['search', '--onlyvisible', '--classname', '^panel$'], {
    env,
    timeoutMs: 3000,
  }).catch(() => null);
  const id = r?.stdout.trim().split('\n')[0];
  return id || null;
}

/**
 * The centre (root coordinates) of the tray icon embedded in trayer whose
 * WM_CLASS instance is `instance`, or null while there is none.
 */
export async function trayIconCentre(env, instance = 'corvane') {
  const panel = await trayWindow(env);
  if (!panel) return null;
  const { stdout } = await run('xwininfo', ['-tree', '-id', panel], { env, timeoutMs: 5000 });
  // Lines look like:  0x600044 "corvane": ("corvane" "Corvane")  22x22+0+0  +1897+1
  for (const line of stdout.split('\n')) {
    const m =
      /\(\s*"([^"]*)"\s+"[^"]*"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)/.exec(
        line,
      );
    if (m && m[1] === instance) {
      const [w, h, x, y] = [m[2], m[3], m[4], m[5]].map(Number);
      if (w > 1 && h > 1)
        return { x: x + Math.floor(w / 2), y: y + Math.floor(h / 2), width: w, height: h };
    }
  }
  return null;
}
