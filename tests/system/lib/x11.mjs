// X11 observation and input through the standard command-line clients:
// xdotool (XTest input, window search), xwininfo (geometry, map state),
// xprop (EWMH properties) and a small ctypes helper for the Shape input region.

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { run, sleep, waitFor } from './proc.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const helper = path.join(here, 'xhelper.py');

export function x11(env) {
  const xdotool = async (...args) =>
    (await run('xdotool', args.map(String), { env, timeoutMs: 10000 })).stdout;

  /** Window ids (decimal strings) whose title matches `title` exactly. Unmapped windows included. */
  async function searchWindows(title, { onlyVisible = false } = {}) {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
    const args = ['search'];
    if (onlyVisible) args.push('--onlyvisible');
    args.push('--name', pattern);
    const r = await run('xdotool', args, { env, timeoutMs: 10000 }).catch((e) =>
      e.code === 1 ? { stdout: '' } : Promise.reject(e),
    );
    return r.stdout
      .split('\n')
      .map((s) => s.trim())
      .filter(Boolean);
  }

  /** Application windows (with WM_CLASS, so no window-manager frames) titled exactly `title`. */
  async function clientWindows(title) {
    const ids = [];
    for (const id of await searchWindows(title)) {
      const cls = await wmClass(id).catch(() => null);
      if (cls) ids.push(id);
    }
    return ids;
  }

  /**
   * The client window of a top-level with that title (the one carrying WM_CLASS).
   * Throws when there is none or more than one.
   */
  async function findWindow(title, { timeoutMs = 15000 } = {}) {
    return waitFor(
      async () => {
        const ids = await clientWindows(title);
        if (ids.length > 1) throw new Error(`${ids.length} windows titled "${title}"`);
        return ids[0];
      },
      { timeoutMs, what: `window "${title}"` },
    );
  }

  /** xwininfo of one window: absolute x, y, width, height, mapState ("IsViewable", "IsUnMapped", "IsUnviewable"). */
  async function geometry(id) {
    const { stdout } = await run('xwininfo', ['-id', String(id)], { env });
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
    return {
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapState: /Map State:\s+(\S+)/.exec(stdout)?.[1],
      overrideRedirect: /Override Redirect State:\s+yes/.test(stdout),
    };
  }

  /** False also for a window that no longer exists. */
  async function isViewable(id) {
    try {
      return (await geometry(id)).mapState === 'IsViewable';
    } catch (err) {
      if (/No such window|BadWindow|Bad Drawable/.test(err.message)) return false;
      throw err;
    }
  }

  /** Raw xprop value text of one property, or null when not set. */
  async function prop(id, name) {
    const target = id === 'root' ? ['-root'] : ['-id', String(id)];
    const { stdout } = await run('xprop', [...target, name], { env });
    if (/not found|no such atom/.test(stdout)) return null;
    const i = stdout.indexOf('=');
    return i < 0 ? stdout.slice(stdout.indexOf(':') + 1).trim() : stdout.slice(i + 1).trim();
  }

  /** List of atoms in an ATOM[] property (e.g. _NET_WM_STATE), empty when unset. */
  async function atoms(id, name) {
    const v = await prop(id, name);
    return v
      ? v
          .split(',')
          .map((s) => s.trim())
          .filter(Boolean)
      : [];
  }

  async function wmClass(id) {
    const v = await prop(id, 'WM_CLASS');
    if (!v) return null;
    const parts = [...v.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
    return { instance: parts[0], className: parts[1] };
  }

  async function activeWindow() {
    const v = await prop('root', '_NET_ACTIVE_WINDOW');
    const m = /0x[0-9a-f]+/i.exec(v ?? '');
    return m ? String(parseInt(m[0], 16)) : null;
  }

  /** Top-level client windows bottom to top, as the window manager stacks them. */
  async function stacking() {
    const v = await prop('root', '_NET_CLIENT_LIST_STACKING');
    return [...(v ?? '').matchAll(/0x[0-9a-f]+/gi)].map((m) => String(parseInt(m[0], 16)));
  }

  /**
   * The X Shape input region of a window, as rectangles relative to the window
   * ({x, y, width, height}). A window without an input shape reports its whole area.
   */
  async function inputRegion(id) {
    const { stdout } = await run('/usr/bin/python3', [helper, 'shape', String(id), 'input'], {
      env,
    });
    return JSON.parse(stdout);
  }

  /** Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close button would. */
  async function requestClose(id) {
    await run('/usr/bin/python3', [helper, 'close', String(id)], { env });
  }

  /**
   * Whether some client holds a passive grab of `keysym` (an X keysym name
   * such as "F11") with exactly the modifier mask `mods` (Shift 1, Control 4,
   * Mod1 8, Mod4 64) on the root window: the app's hotkey grabs.
   */
  async function grabbed(keysym, mods = 0) {
    const { stdout } = await run('/usr/bin/python3', [helper, 'grabbed', keysym, String(mods)], {
      env,
    });
    return JSON.parse(stdout);
  }

  /** Asks the window manager to keep the window always on top. */
  async function makeAbove(id) {
    await run('/usr/bin/python3', [helper, 'above', String(id)], { env });
  }

  /**
   * The visible popup menu window of an application (by WM_CLASS instance), or
   * null: Qt maps its menus as override-redirect top-levels.
   */
  async function popupMenu(instance) {
    const r = await run('xdotool', ['search', '--onlyvisible', '--classname', `^${instance}$`], {
      env,
    }).catch(() => ({
      stdout: '',
    }));
    for (const id of r.stdout.split('\n').filter(Boolean)) {
      const g = await geometry(id).catch(() => null);
      if (g?.overrideRedirect && g.mapState === 'IsViewable' && g.height > 30) return id;
    }
    return null;
  }

  /** Whether the window asked for no decorations (_MOTIF_WM_HINTS with decorations 0). */
  async function undecorated(id) {
    const v = await prop(id, '_MOTIF_WM_HINTS');
    if (!v) return false;
    const [flags, , decorations] = v.split(',').map((s) => Number(s.trim()));
    return (flags & 2) !== 0 && decorations === 0;
  }

  return {
    env,
    xdotool,
    searchWindows,
    clientWindows,
    findWindow,
    geometry,
    isViewable,
    prop,
    atoms,
    wmClass,
    activeWindow,
    stacking,
    inputRegion,
    grabbed,
    /** Waits until the grab of `keysym` with `mods` is held (or, with held false, gone). */
    waitGrab: (keysym, mods = 0, held = true, timeoutMs = 10000) =>
      waitFor(async () => (await grabbed(keysym, mods)) === held, {
        timeoutMs,
        what: `the grab of ${keysym} (modifiers ${mods}) ${held ? 'taken' : 'released'}`,
      }),
    requestClose,
    makeAbove,
    popupMenu,
    undecorated,
    keyDown: (key) => xdotool('keydown', key),
    keyUp: (key) => xdotool('keyup', key),
    key: (...keys) => xdotool('key', '--delay', '60', ...keys),
    /** Key presses delivered to one window (it is activated first, so XTest input lands there). */
    async keyToWindow(id, ...keys) {
      await xdotool('windowactivate', '--sync', id).catch(() => {});
      await sleep(150);
      await xdotool('key', '--delay', '60', ...keys);
    },
    // No --sync: xdotool waits forever for a motion when the pointer is already there.
    mouseMove: (x, y) => xdotool('mousemove', x, y),
    async click(x, y, button = 1) {
      await xdotool('mousemove', x, y);
      await sleep(100);
      await xdotool('click', button);
    },
    waitMapped: (id, timeoutMs = 10000) =>
      waitFor(() => isViewable(id), { timeoutMs, what: `window ${id} mapped` }),
    waitUnmapped: (id, timeoutMs = 10000) =>
      waitFor(async () => !(await isViewable(id)), { timeoutMs, what: `window ${id} unmapped` }),
  };
}
