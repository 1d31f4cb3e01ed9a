// The Dictation (F8) controller: what its gestures (gesture.ts: hold, tap,
// a double tap into hands-free, the press that confirms) do, the pill's
// confirm and cancel, and the pipeline from the recorded clip to text pasted
// at the cursor. A clip the recorder measured as silent is never sent; a clip
// whose transcription fails is kept for a retry from the Transcripts page
// (rescue.ts). Main page event loop.
import * as host from '../../../shared/host';
import { correctText } from '../text/dictionary';
import { pasteText, GENERIC_PROFILE, type AppProfile } from '../text/profiles';
import { targetName } from '../text/pasteRules';
import { polishTranscript } from '../text/polish';
import { resolvePolishRoute } from '../providers/routing';
import { prepareLocalStt } from '../local/localStt';
import { voiceProvider } from '../local/voiceRoute';
import { isSafetyRefusal } from '../text/transcriptGuard';
import { keepFailedClip } from '../../data/failedClips';
import { saveTranscriptions } from '../../data/persistence';
import { untilLoaded } from '../../data/loading';
import { usePageState } from '../../data/pageState';
import { createGesture } from './gesture';
import {
  timerScheduler,
  type Cues,
  type Recorder,
  type Scheduler,
  type SpokenAudio,
} from './ports';
import { isGeminiVoice, routeSpeech, transcribeSpeech } from './speech';
import {
  emitPillState,
  pillIdle,
  probeTarget,
  restoreClipboardAfterPaste,
  setRecordingMode,
  showRecordingStarted,
  showRecordingStopped,
  showToast,
  pipelineTracker,
  recordingFacts,
} from './ops';

export interface DictationController {
  press(): void;
  release(): void;
  confirm(): Promise<void>;
  cancel(): Promise<void>;
  // Settles when every pipeline started so far has ended (tests, shutdown).
  idle(): Promise<void>;
}

class PasteFailure extends Error {}

// The requests failed: the clip is kept for a retry from Transcripts.
class TranscriptionFailure extends Error {
  constructor(
    readonly reason: unknown,
    readonly clip: Blob,
    readonly profile: AppProfile,
    readonly durationMs: number,
  ) {
    super(String(reason instanceof Error ? reason.message : reason));
  }
}

export const NOTHING_HEARD = "Didn't catch that — try again";
// The text could not be pasted (a desktop that lets no program type into
// another, a refused keystroke): it is on the clipboard and stored, and the
// user finishes the paste.
export const PASTE_FAILED = 'Paste failed — text kept in clipboard. Press Ctrl+V to paste';
// A transcription still unanswered after this long has failed: the clip is
// kept for a retry instead of holding the dictation open for good.
export const TRANSCRIBE_DEADLINE_MS = 60_000;
export const KEPT_FOR_RETRY = 'Transcription failed — saved in Transcripts';

export type DictationText =
  | { kind: 'text'; text: string; provider: string; model: string }
  | { kind: 'refused'; message: string }
  | { kind: 'empty' }
  | { kind: 'no-route'; message: string };

/**
 * Transcription, refusal guards, dictionary and polish of one clip, with the
 * settings and dictionary of the page state. Throws when a request fails.
 */
export async function dictationText(
  audio: SpokenAudio,
  profile: AppProfile,
  deadlineMs = TRANSCRIBE_DEADLINE_MS,
): Promise<DictationText> {
  const route = await routeSpeech();
  if (route.kind === 'refused') return { kind: 'no-route', message: route.message };
  const { voice } = route;
  const { settings, dictionary } = usePageState.getState();
  const useDictionary = settings.dictionaryEnabledF8;
  const gemini = isGeminiVoice(voice);
  const heard = await transcribeSpeech(
    voice,
    audio,
    settings,
    useDictionary ? dictionary : [],
    deadlineMs,
  );
  const { model } = heard;
  let { text } = heard;
  if (text && isSafetyRefusal(text)) {
    console.warn('F8: STT safety refusal, not pasting:', text.slice(0, 200));
    return {
      kind: 'refused',
      message: 'Transcription blocked — try again or switch voice provider',
    };
  }
  if (text && useDictionary) {
    // Without a chat route there is no polish; the dictionary still corrects.
    text =
      gemini || !resolvePolishRoute(settings)
        ? correctText(text, dictionary, { fuzzy: true })
        : await polishTranscript(settings, dictionary, text, profile.polishSuffix);
  }
  if (!text) return { kind: 'empty' };
  if (isSafetyRefusal(text)) {
    console.warn('F8: polish safety refusal, not pasting');
    return { kind: 'refused', message: 'Transcription blocked — try again' };
  }
  return { kind: 'text', text, provider: voiceProvider(voice), model };
}

/** Stores a finished transcription as the newest record (`save`: in the store file too). */
export function storeTranscription(
  text: string,
  profileId: string,
  made?: { provider: string; model: string },
  { target = '', save = true }: { target?: string; save?: boolean } = {},
): void {
  usePageState.getState().addTranscription({
    id: crypto.randomUUID(),
    text,
    timestamp: Date.now(),
    app: profileId,
    ...(made?.provider ? { provider: made.provider } : {}),
    ...(made?.model ? { model: made.model } : {}),
    ...(target ? { target } : {}),
  });
  if (save) void saveTranscriptions(usePageState.getState().transcriptions);
}

// The pipeline for one recording. Throws TranscriptionFailure when the
// requests fail and PasteFailure when the paste does; handles its own
// user-facing outcomes otherwise.
export async function processDictation(
  recorder: Recorder,
  profile: AppProfile,
  restoreAllowed: boolean,
): Promise<void> {
  const clip = await recorder.stopRecording();
  const info = recorder.lastClipInfo?.();
  const pcm = recorder.lastClipPcm?.() ?? null;
  // Nothing rose above the noise: no upload, no cost, no invented words.
  // The verdict at the stop is confirmed with the audio still in flight.
  if (info?.silent && (await (recorder.lastClipSilent?.() ?? true))) {
    showToast(NOTHING_HEARD);
    return;
  }
  // A press during start-up: the keys are not in memory until the load ends.
  await untilLoaded();
  let outcome: DictationText;
  try {
    outcome = await dictationText({ clip, pcm }, profile);
  } catch (e) {
    throw new TranscriptionFailure(e, clip, profile, info?.durationMs ?? 0);
  }
  if (outcome.kind === 'no-route') {
    showToast(outcome.message);
    return;
  }
  if (outcome.kind === 'refused') {
    showToast(outcome.message);
    return;
  }
  if (outcome.kind === 'empty') {
    showToast(NOTHING_HEARD);
    return;
  }
  const { text } = outcome;
  const { settings } = usePageState.getState();
  const keepClipboard = settings.preserveClipboard && restoreAllowed;
  // The host runs a page's commands in the order they were sent, so the
  // user's clipboard is read before the paste writes ours, without waiting
  // for the read's answer. Nothing else runs before the paste's keystroke:
  // the record (its state update, the lists it re-renders) follows it, and
  // is kept whether the paste worked or not. The store file is written once
  // the target has had the text: the save's work on the host's UI thread
  // would otherwise hold up its answer to the target's clipboard request.
  const saved = keepClipboard ? host.clipboardReadText().catch(() => null) : null;
  try {
    try {
      await pasteText(profile, text);
    } catch (e) {
      throw new PasteFailure(String(e instanceof Error ? e.message : e));
    } finally {
      storeTranscription(text, profile.id, outcome, {
        target: targetName(profile.target),
        save: false,
      });
    }
    const previous = await saved;
    if (previous !== null) await restoreClipboardAfterPaste(previous, text);
  } finally {
    void saveTranscriptions(usePageState.getState().transcriptions);
  }
}

async function runPipeline(
  recorder: Recorder,
  profile: AppProfile,
  restoreAllowed: boolean,
): Promise<void> {
  try {
    await processDictation(recorder, profile, restoreAllowed);
  } catch (e) {
    if (e instanceof PasteFailure) {
      console.error('F8 paste failed, keeping text in clipboard:', e.message);
      showToast(PASTE_FAILED);
    } else if (e instanceof TranscriptionFailure) {
      console.error('F8 error:', e.reason);
      const kept = await keepFailedClip(e.clip, e.profile.id, e.durationMs);
      showToast(kept ? KEPT_FOR_RETRY : 'Transcription failed');
    } else {
      console.error('F8 error:', e);
      showToast('Transcription failed');
    }
  }
}

export function createDictationController(
  recorder: Recorder,
  cues: Cues,
  scheduler: Scheduler = timerScheduler,
): DictationController {
  let target: AppProfile = GENERIC_PROFILE;
  const { track, idle } = pipelineTracker();
  // The end of one pipeline. Processing overlaps recording: when a newer
  // session records by the time this one ends, the pill and the hands-free
  // latch are that session's, and are left alone (sending idle there would
  // drop the latch, and the next press would open a second recorder over
  // the running one, losing its clip and keeping the microphone open).
  const settleAfterPipeline = () => {
    if (usePageState.getState().isRecording) return;
    pillIdle();
    gesture.done();
  };
  const finishDictation = (restoreAllowed: boolean) => {
    const done = (async () => {
      await runPipeline(recorder, target, restoreAllowed);
      settleAfterPipeline();
    })();
    track(done);
    return done;
  };
  const toProcessing = () => {
    setRecordingMode(null);
    emitPillState('processing');
    host.setPillState('processing').catch(() => undefined);
  };

  const gesture = createGesture(
    { doubleTap: 'hands-free', tapGrace: true },
    {
      start() {
        showRecordingStarted('f8', cues, true);
        target = GENERIC_PROFILE;
        void probeTarget().then((profile) => {
          target = profile;
        });
        // The offline model loads while the microphone opens.
        prepareLocalStt();
        recorder.startRecording().catch((e) => console.error('Failed to start recording:', e));
      },
      stop() {
        showRecordingStopped(cues, true);
        void finishDictation(true);
      },
      'hands-free'() {
        emitPillState('handsfree');
        host.setPillState('handsfree').catch(() => undefined);
      },
      confirm() {
        cues.playConfirmCue();
        toProcessing();
        void finishDictation(true);
      },
    },
    scheduler,
  );

  return {
    press: () => gesture.press(recordingFacts('f8')),
    release: () => gesture.release(recordingFacts('f8')),

    // Confirm or Cancel on the pill, perhaps while the key is still down:
    // the session is over, so the key's coming release must not stop it a
    // second time.
    async confirm() {
      cues.playConfirmCue();
      gesture.settled();
      if (!usePageState.getState().isRecording) return;
      toProcessing();
      await finishDictation(false);
    },

    async cancel() {
      cues.playCancelCue();
      gesture.settled();
      if (!usePageState.getState().isRecording) {
        pillIdle();
        return;
      }
      setRecordingMode(null);
      await recorder.stopRecording().catch(() => undefined);
      pillIdle();
    },

    idle,
  };
}
