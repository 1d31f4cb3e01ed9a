// Operations the three hotkey flows share: toasts in the pill, the start and
// stop of a recording as the user sees them, the target application probe,
// the pill's return to idle, and putting the user's clipboard back after a
// paste. Main page event loop.
import * as host from '../../../shared/host';
import { usePageState, type ActiveMode } from '../../data/pageState';
import {
  GENERIC_PROFILE,
  matchProfile,
  sendPillContext,
  takeLastPaste,
  withTarget,
  type AppProfile,
} from '../text/profiles';
import type { ChatRequest } from '../providers/chat';
import type { ProviderRoute } from '../providers/routing';
import { chatWithCurrentModel } from '../models/fallback';
import type { Cues } from './ports';

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function showToast(message: string, status = 'error'): void {
  host.emitTo('pill', 'show-toast', { message, status }).catch(() => undefined);
}

export function emitPillState(state: string): void {
  host.emitTo('pill', 'pill-state', { state }).catch(() => undefined);
}

export function emitPillRecording(recording: boolean): void {
  host.emitTo('pill', 'pill-recording', { recording }).catch(() => undefined);
}

// Whether this page asked the host to pause the media players: the resume
// follows the end of the recording whatever the setting says by then.
let mediaPaused = false;

/** The session flags: which feature records, or none; other audio paused meanwhile when the user wants it. */
export function setRecordingMode(mode: ActiveMode): void {
  const state = usePageState.getState();
  state.setRecording(mode !== null);
  state.setActiveMode(mode);
  if (mode !== null && !mediaPaused && state.settings.pauseMediaWhileRecording) {
    mediaPaused = true;
    host.mediaPause().catch((e) => console.warn('Other audio could not be paused:', e));
  } else if (mode === null && mediaPaused) {
    mediaPaused = false;
    host.mediaResume().catch((e) => console.warn('Paused audio could not be resumed:', e));
  }
}

// The start of a recording as the user sees it: the start cue, the session
// flags, the pill shown in its recording state. `levels`: the pill's level
// meter follows the recording too (Dictation and Transform).
export function showRecordingStarted(
  mode: ActiveMode,
  cues: Pick<Cues, 'playStartCue'>,
  levels: boolean,
): void {
  cues.playStartCue();
  setRecordingMode(mode);
  host.showRecordingPill().catch((e) => console.error('show_recording_pill failed:', e));
  if (levels) emitPillRecording(true);
  emitPillState('recording');
}

// The end of a recording, its clip about to be processed: the stop cue, the
// session flags cleared, the pill processing and the recording pill hidden.
export function showRecordingStopped(cues: Pick<Cues, 'playStopCue'>, levels: boolean): void {
  cues.playStopCue();
  setRecordingMode(null);
  if (levels) emitPillRecording(false);
  emitPillState('processing');
  host.hideRecordingPill().catch((e) => console.error('hide_recording_pill failed:', e));
}

export async function probeTarget(): Promise<AppProfile> {
  let profile = GENERIC_PROFILE;
  try {
    const app = await host.getActiveApp();
    profile = withTarget(matchProfile(app.exe, app.title), {
      exe: app.exe,
      windowClass: app.windowClass ?? '',
    });
  } catch {
    // The generic profile it is.
  }
  sendPillContext(profile);
  return profile;
}

export const PILL_MIN_AFTER_START_MS = 650;
export const PILL_MIN_AFTER_PROCESSING_MS = 500;

// Waits until the pill has shown the session (since its press) and its
// processing long enough to be seen; 0 stands for a time that never came.
export async function pillMinimumTime(
  sessionStart: number,
  processingStart: number,
): Promise<void> {
  const now = Date.now();
  const wait = Math.max(
    sessionStart ? PILL_MIN_AFTER_START_MS - (now - sessionStart) : 0,
    processingStart ? PILL_MIN_AFTER_PROCESSING_MS - (now - processingStart) : 0,
    0,
  );
  if (wait > 0) await sleep(wait);
}

export function pillIdle(): void {
  host.setPillState('idle').catch(() => undefined);
  emitPillState('idle');
}

// The pill goes idle unless a newer session records by now: the pill is
// then that session's.
export function pillIdleUnlessRecording(): void {
  if (!usePageState.getState().isRecording) pillIdle();
}

/** The pill back to idle once it has shown the session's states long enough. */
export async function settlePill(sessionStart: number, processingStart: number): Promise<void> {
  await pillMinimumTime(sessionStart, processingStart);
  pillIdleUnlessRecording();
}

export const PASTE_SETTLE_MS = 120;
export const PASTE_READ_WAIT_MS = 1000;
const READ_POLL_MS = 25;

// After a paste: wait at least the settle time, and while no other
// application has read our text yet, up to a second in all; then put the
// user's text back, but only if the clipboard still holds ours (the user
// may have copied something meanwhile). After a Shift+Insert PRIMARY gets
// its text back the same way; after typing there is nothing to put back.
export async function restoreClipboardAfterPaste(saved: string, ours: string): Promise<void> {
  const paste = takeLastPaste();
  if (paste?.method === 'type' && paste.text === ours) return;
  const pastedAt = Date.now();
  await sleep(PASTE_SETTLE_MS);
  while (Date.now() - pastedAt < PASTE_READ_WAIT_MS) {
    let reads: number;
    try {
      reads = await host.clipboardReadCount();
    } catch {
      break;
    }
    if (reads !== 0) break; // read, or the host cannot tell (-1)
    await sleep(READ_POLL_MS);
  }
  try {
    const current = await host.clipboardReadText();
    if (current === ours) await host.clipboardWriteText(saved);
  } catch (e) {
    console.error('Failed to restore clipboard:', e);
  }
  if (paste?.savedPrimary != null && paste.text === ours) {
    try {
      const primary = await host.primarySelection();
      if (primary.text === ours) await host.primaryWriteText(paste.savedPrimary);
    } catch (e) {
      console.error('Failed to restore the primary selection:', e);
    }
  }
}

/** What the gesture of `mode`'s hotkey needs to know of the recorder: whether another feature holds it, or this one. */
export function recordingFacts(mode: Exclude<ActiveMode, null>): {
  blocked: boolean;
  recording: boolean;
} {
  const { isRecording, activeMode } = usePageState.getState();
  return {
    blocked: isRecording && activeMode !== mode,
    recording: isRecording && activeMode === mode,
  };
}

/** The pipelines a controller started and has not seen end, for its idle(). */
export function pipelineTracker() {
  const running = new Set<Promise<void>>();
  return {
    track(p: Promise<void>): void {
      running.add(p);
      void p.finally(() => running.delete(p));
    },
    // Settles when every pipeline started so far has ended (tests, shutdown).
    async idle(): Promise<void> {
      while (running.size) await Promise.allSettled([...running]);
    },
  };
}

/**
 * One request to the chat model of `route`: the answer and the model that gave
 * it (the route's, or its replacement when the provider no longer has it).
 */
export function askOnRoute(
  route: ProviderRoute,
  request: Omit<ChatRequest, 'provider' | 'apiKey' | 'model' | 'baseUrl'>,
): Promise<{ answer: string; model: string }> {
  return chatWithCurrentModel({
    provider: route.provider,
    apiKey: route.key,
    model: route.model,
    baseUrl: route.baseUrl,
    ...request,
  });
}
