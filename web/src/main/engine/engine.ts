// The voice engine of the main page: the start-up sequence, then the hotkey
// sessions for as long as the page runs (window shown or hidden).
import * as host from '../../shared/host';
import { normaliseHotkeys } from '../../shared/hotkeys';
import * as cues from './audio/cues';
import * as recorder from './audio/recorder';
import { onMicrophoneMissing, setMicrophoneChoice } from './audio/devices';
import { createAssistantController, type AssistantController } from './session/assistant';
import { createDictationController, type DictationController } from './session/dictation';
import { captureTakesHookEvent } from '../../shared/hotkeyCapture';
import { installHotkeyKeys } from '../../shared/hotkeyKeys';
import { showToast } from './session/ops';
import { pasteLastTranscription } from './session/rescue';
import { createTransformController, type TransformController } from './session/transform';
import { startPillUpkeep } from './session/pillUpkeep';
import { saveSettings } from '../data/persistence';
import { applyOverlayLayout, listenForFreeBounds } from '../data/overlayLayout';
import { applyAutoStart } from '../data/autostart';
import { loadAll, loadRecordLists, takeLoadProblem, takeModelNotice } from '../data/loading';
import { refreshModelLists } from '../data/modelChoices';
import { refreshFailedClips } from '../data/failedClips';
import { followOfflineModel } from './local/localStt';
import { usePageState } from '../data/pageState';
import { admitCustomOrigin } from './custom/connector';
import { customOrigin } from './custom/baseUrl';

export interface Engine {
  dictation: DictationController;
  assistant: AssistantController;
  transform: TransformController;
  stop(): void;
}

// Start-up: cue graph, load, start at login, hotkeys, overlay layout. A
// failure is logged and ends the sequence; the caller leaves its loading
// state either way.
export async function runStartup(): Promise<void> {
  try {
    await loadAll();
    followCustomOrigin();
    followMicrophoneChoice();
    void refreshFailedClips();
    followOfflineModel();
    const { settings } = usePageState.getState();
    // The settings show start at login as actually in force; nothing is
    // saved, so the next start tries the stored choice again.
    const autoStart = await applyAutoStart(settings.autoStart);
    if (autoStart !== settings.autoStart) usePageState.getState().setSettings({ autoStart });
    const hotkeys = normaliseHotkeys(settings.hotkeys);
    await host.setHotkeys(hotkeys);
    // Keys read and hotkeys in force: a press now starts a session. The
    // start-up benchmark reads this mark.
    performance.mark('ready-for-dictation');
    await Promise.all([
      host.emitTo('pill', 'hotkeys-changed', hotkeys),
      host.emitTo('overlay', 'hotkeys-changed', hotkeys),
    ]);
    await applyOverlayLayout(usePageState.getState().settings);
  } catch (e) {
    console.error('Start-up failed:', e);
  }
  // The stored records follow, whatever happened: their saves wait for them.
  // The store benchmark reads the mark.
  void loadRecordLists().then(() => performance.mark('record-lists-in'));
  // The cue graph opens the audio output, a slow step that a press does not
  // wait for: built after the hotkeys are in force, not before.
  cues.initCueGraph();
  const problem = takeLoadProblem();
  if (problem) tellAfterStartup(problem);
  const moved = takeModelNotice();
  if (moved) tellAfterStartup(moved);
  checkModelLists();
}

// The custom server's connector admits the stored server's origin, and
// follows the setting whenever it changes (Connect, a wipe).
function followCustomOrigin(): void {
  const admit = (origin: string) =>
    admitCustomOrigin(origin).catch((e) =>
      console.error(`Custom server origin ${origin} not admitted:`, e),
    );
  void admit(customOrigin(usePageState.getState().settings));
  usePageState.subscribe((s, prev) => {
    if (s.settings === prev.settings) return;
    const origin = customOrigin(s.settings);
    if (origin !== customOrigin(prev.settings)) void admit(origin);
  });
}

// Recordings open the microphone the settings name; a missing one is said
// in the pill (once, see devices.ts).
function followMicrophoneChoice(): void {
  const apply = (s: { microphoneDeviceId?: unknown; microphoneLabel?: unknown }) =>
    setMicrophoneChoice({
      deviceId: typeof s.microphoneDeviceId === 'string' ? s.microphoneDeviceId : '',
      label: typeof s.microphoneLabel === 'string' ? s.microphoneLabel : '',
    });
  onMicrophoneMissing((message) => showToast(message));
  apply(usePageState.getState().settings);
  usePageState.subscribe((s, prev) => {
    if (s.settings !== prev.settings) apply(s.settings);
  });
}

// The providers' model lists are read at most once a day while the page
// runs (the Models page reads them whenever it opens); the check itself is
// cheap, so a coarse timer does, throttled or not.
export const MODEL_LIST_CHECK_MS = 3_600_000;

function checkModelLists(): void {
  refreshModelLists(saveSettings).catch((e) => console.error('Model list check failed:', e));
}

function keepModelListsFresh(): () => void {
  const timer = setInterval(checkModelLists, MODEL_LIST_CHECK_MS);
  return () => clearInterval(timer);
}

// Start-up problems for the user: shown in the pill now, and once more when
// the pill page says it is ready, in case it was not listening yet.
const startupNotices: string[] = [];

function tellAfterStartup(message: string): void {
  startupNotices.push(message);
  showToast(message);
}

// Installs the event subscriptions and key listeners; returns the engine.
export function startSessions(): Engine {
  const dictation = createDictationController(recorder, cues);
  const assistant = createAssistantController(recorder, cues);
  const transform = createTransformController(recorder, cues);
  const stops: Array<() => void> = [() => assistant.stop()];
  const on = <E extends keyof host.HostEvents>(event: E, cb: (p: host.HostEvents[E]) => void) => {
    const pending = host.listen(event, (p) => {
      // Keys pressed while the Settings page records a shortcut are not presses.
      if (captureTakesHookEvent(event)) return;
      cb(p);
    });
    stops.push(() => void pending.then((f) => f()));
  };
  const onPage = <E extends host.PageEventName>(
    event: E,
    cb: (payload: host.PageEvents[E]) => void,
  ) => {
    const pending = host.listenPageEvent(event, cb);
    stops.push(() => void pending.then((f) => f()));
  };
  on('f8-start', () => dictation.press());
  on('f8-stop', () => dictation.release());
  on('f9-start', () => assistant.press());
  on('f9-stop', () => assistant.release());
  on('f9-overlay-escaped', () => assistant.overlayEscaped());
  onPage('f9-new-chat', () => assistant.newChat());
  onPage('f9-continuous-changed', (on) => {
    if (typeof on === 'boolean') assistant.continuousChanged(on);
  });
  onPage('overlay-request-sessions', () => assistant.requestSessions());
  onPage('overlay-select-session', (id) => {
    if (typeof id === 'string') assistant.selectSession(id);
  });
  on('transform-start', () => transform.press());
  on('transform-stop', () => transform.release());
  on('paste-last-transcription', () => void pasteLastTranscription());
  onPage('pill-confirm', () => void dictation.confirm());
  onPage('pill-cancel', () => void dictation.cancel());
  onPage('pill-ready', () => startupNotices.splice(0).forEach((m) => showToast(m)));
  stops.push(
    installHotkeyKeys(window, () => usePageState.getState().settings.hotkeys, {
      transcribe: { press: () => dictation.press(), release: () => dictation.release() },
      askAi: { press: () => assistant.press(), release: () => assistant.release() },
      transform: { press: () => transform.press(), release: () => transform.release() },
    }),
  );
  stops.push(startPillUpkeep());
  stops.push(keepModelListsFresh());
  stops.push(listenForFreeBounds());
  return {
    dictation,
    assistant,
    transform,
    stop: () => stops.forEach((s) => s()),
  };
}
