// The voice engine of the main page: the start-up sequence, then the hotkey
// sessions for as long as the page runs (window shown or hidden).
import * as host from '../../shared/host';
import { normaliseHotkeys } from '../../shared/hotkeys';
import * as cues from './cues';
import * as recorder from './recorder';
import { createDictationController, type DictationController } from './session/dictation';
import { HOTKEY_PRESS_EVENTS, hotkeyCaptureActive } from './session/hotkeyCapture';
import { installHotkeyKeys } from './session/keys';
import { startPillUpkeep } from './session/pillUpkeep';
import {
  applyAutoStart,
  applyOverlayLayout,
  listenForFreeBounds,
  loadAll,
} from './store/persistence';
import { usePageState } from './store/pageState';

export interface Engine {
  dictation: DictationController;
  stop(): void;
}

// Start-up: cue graph, load, start at login, hotkeys, overlay layout. A
// failure is logged and ends the sequence; the caller leaves its loading
// state either way.
export async function runStartup(): Promise<void> {
  cues.initCueGraph();
  try {
    await loadAll();
    const { settings } = usePageState.getState();
    await applyAutoStart(settings.autoStart);
    const hotkeys = normaliseHotkeys(settings.hotkeys);
    await host.setHotkeys(hotkeys);
    await Promise.all([
      host.emitTo('pill', 'hotkeys-changed', hotkeys),
      host.emitTo('overlay', 'hotkeys-changed', hotkeys),
    ]);
    await applyOverlayLayout(usePageState.getState().settings);
  } catch (e) {
    console.error('Start-up failed:', e);
  }
}

// Installs the event subscriptions and key listeners; returns the engine.
export function startSessions(): Engine {
  const dictation = createDictationController(recorder, cues);
  const stops: Array<() => void> = [];
  const on = <E extends keyof host.HostEvents>(event: E, cb: (p: host.HostEvents[E]) => void) => {
    const pending = host.listen(event, (p) => {
      // Keys pressed while the Settings page records a shortcut are not presses.
      if (HOTKEY_PRESS_EVENTS.has(event) && hotkeyCaptureActive()) return;
      cb(p);
    });
    stops.push(() => void pending.then((f) => f()));
  };
  const onPage = (event: string, cb: () => void) => {
    const pending = host.listenPageEvent(event, cb);
    stops.push(() => void pending.then((f) => f()));
  };
  on('f8-start', () => dictation.press());
  on('f8-stop', () => dictation.release());
  onPage('pill-confirm', () => void dictation.confirm());
  onPage('pill-cancel', () => void dictation.cancel());
  stops.push(
    installHotkeyKeys(window, () => usePageState.getState().settings.hotkeys, {
      transcribe: { press: () => dictation.press(), release: () => dictation.release() },
    }),
  );
  stops.push(startPillUpkeep());
  stops.push(listenForFreeBounds());
  return {
    dictation,
    stop: () => stops.forEach((s) => s()),
  };
}
