// One test file's world: temporary home, private X display (+ window manager,
// + notification area), private session bus with an unlocked keyring, and
// every app started in it. teardown() ends all of it, including processes
// that forked away, and removes the temporary home.

import { makeHome, startSessionBus } from './session.mjs';
import { startDisplay } from './display.mjs';
import { x11 } from './x11.mjs';
import { launchApp } from './app.mjs';
import { startFakeProviders } from './fake-providers.mjs';
import {
  installExitHooks,
  killMarked,
  newWorldMarker,
  RUN_MARKER_VAR,
  startProcess,
  sleep,
} from './proc.mjs';

// Variables of the caller's desktop session that must not leak into the world.
const SCRUB = [
  'DISPLAY',
  'WAYLAND_DISPLAY',
  'DBUS_SESSION_BUS_ADDRESS',
  'XAUTHORITY',
  'SESSION_MANAGER',
  'GNOME_KEYRING_CONTROL',
  'SSH_AUTH_SOCK',
  'QTWEBENGINE_CHROMIUM_FLAGS',
  'QTWEBENGINE_REMOTE_DEBUGGING',
  'CORVANE_REDUCED_MOTION',
  'CORVANE_API_GROQ',
  'CORVANE_API_OPENAI',
  'CORVANE_API_GEMINI',
  'CORVANE_API_OPENROUTER',
];

export async function startWorld({
  windowManager = true,
  tray = true,
  keyring = true,
  sessionBus = true,
} = {}) {
  installExitHooks();
  const home = makeHome();
  const marker = newWorldMarker();
  const base = { ...process.env, ...home.env, [RUN_MARKER_VAR]: marker };
  for (const k of SCRUB) delete base[k];

  const world = { home, apps: [], others: [], display: null, bus: null };
  world.teardown = async () => {
    for (const app of world.apps) await app.stop().catch(() => {});
    for (const p of world.others) await p.stop('SIGTERM', 2000).catch(() => {});
    await world.bus?.stop().catch(() => {});
    await world.display?.stop().catch(() => {});
    killMarked(marker); // what forked away from the groups above, of this world only
    await sleep(100); // let the killed processes release their files
    home.remove();
  };
  try {
    world.display = await startDisplay({ windowManager, tray, env: base });
    let env = world.display.env;
    if (sessionBus) {
      world.bus = await startSessionBus(env, { keyring });
      env = world.bus.env;
    }
    world.env = env;
    world.x = x11(env);
    world.launchApp = async (opts = {}) => {
      const app = await launchApp(world.env, opts);
      world.apps.push(app);
      return app;
    };
    /** Starts any other program in the world (editor, helper servers); ended by teardown. */
    world.start = (name, cmd, args, opts = {}) => {
      const p = startProcess(name, cmd, args, { env: world.env, ...opts });
      world.others.push(p);
      return p;
    };
    /** Starts the fake provider server; ended by teardown. Its `env` goes into launchApp's extraEnv. */
    world.startFakeProviders = async (opts = {}) => {
      const fp = await startFakeProviders({ env: world.env, ...opts });
      world.others.push(fp.proc);
      return fp;
    };
    return world;
  } catch (err) {
    await world.teardown();
    throw err;
  }
}
