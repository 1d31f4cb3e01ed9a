// The Transform (F10) controller: while the key is held it copies the
// selection of the application in front through the clipboard and records
// the spoken instruction; on release it has a model rewrite the selection and
// pastes the result over it, putting the user's clipboard back. Main page
// event loop. One session at a time (busy spans press to pill idle); its
// gesture (gesture.ts) makes repeated reports of one press a no-op.
import { keepLanguageLine } from '../text/languages';
import * as host from '../../../shared/host';
import { correctText, relevantEntries, vocabRules } from '../text/dictionary';
import { GENERIC_PROFILE, pasteText, type AppProfile } from '../text/profiles';
import { copiesByShortcut, normalisePasteRules } from '../text/pasteRules';
import { resolveTransformRoute } from '../providers/routing';
import { prepareLocalStt } from '../local/localStt';
import { isSafetyRefusal } from '../text/transcriptGuard';
import { saveTransforms } from '../../data/persistence';
import { usePageState } from '../../data/pageState';
import type { TransformRecord } from '../../data/records';
import { createGesture } from './gesture';
import { timerScheduler, type Cues, type Recorder, type Scheduler } from './ports';
import { missingChatKey, noChatKeyMessage, routeSpeech, transcribeSpeech } from './speech';
import {
  pillIdleUnlessRecording,
  pillMinimumTime,
  askOnRoute,
  pipelineTracker,
  probeTarget,
  restoreClipboardAfterPaste,
  setRecordingMode,
  showRecordingStarted,
  showRecordingStopped,
  showToast,
  sleep,
} from './ops';
import {
  DEFAULT_INSTRUCTION,
  MAX_SELECTION_CHARS,
  cleanTransformResult,
  isUnusableTransform,
  transformSystemPrompt,
  transformUserMessage,
} from './transformText';

export const MIN_RECORDING_MS = 380;
export const COPY_POLLS = 8;
export const COPY_POLL_MS = 50;

export interface TransformController {
  press(): void;
  release(): void;
  // Settles when every session started so far has ended (tests, shutdown).
  idle(): Promise<void>;
}

type CopyCues = Pick<Cues, 'playStartCue' | 'playStopCue'>;

interface Session {
  start: number;
  processingStart: number;
  captured: string;
  saved: string | null;
  target: AppProfile;
  // The release has taken the session over: the capture no longer ends it.
  released: boolean;
  ended: boolean;
  // true once the microphone records; false when the capture failed first.
  recorderReady: Promise<boolean>;
}

class PasteFailure extends Error {}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

async function readClipboard(): Promise<string | null> {
  try {
    return await host.clipboardReadText();
  } catch {
    return null;
  }
}

// Every exit after the copy: the user's text back, when they want it kept.
async function restoreClipboard(s: Session): Promise<void> {
  if (!usePageState.getState().settings.preserveClipboard || s.saved === null) return;
  try {
    await host.clipboardWriteText(s.saved);
  } catch (e) {
    console.error('Failed to restore clipboard:', e);
  }
}

function storeRecord(record: TransformRecord, failure: string, { save = true } = {}): void {
  try {
    usePageState.getState().addTransform(record);
    if (save) void saveTransforms(usePageState.getState().transforms);
  } catch (e) {
    console.error(failure, e);
  }
}

// Terminals of the xterm family copy nothing on a shortcut; their
// selection is PRIMARY. It counts only when the application in front owns
// it: a selection left in another window is not the one meant.
async function frontPrimarySelection(): Promise<string> {
  try {
    const primary = await host.primarySelection();
    return primary.fromFront ? (primary.text ?? '').trim() : '';
  } catch {
    return '';
  }
}

// Polls the clipboard after the copy. A text counts once it is non-empty and
// not the baseline; the same text twice in a row ends the polling early.
async function pollForSelection(baseline: string): Promise<string> {
  let candidate = '';
  for (let i = 0; i < COPY_POLLS; i++) {
    await sleep(COPY_POLL_MS);
    const text = await readClipboard();
    if (text === null || text === '' || text === baseline) continue;
    if (text === candidate) break;
    candidate = text;
  }
  return candidate;
}

// Everything after the release: the selection checked (captured, or read
// again from the clipboard), the spoken instruction transcribed, the rewrite
// asked of the chat model, then pasted over the selection and recorded.
// Every refusal restores the user's clipboard and says why in the pill.
// Throws PasteFailure, or anything else for the generic "Transform failed";
// every other outcome is handled here.
async function processTransform(s: Session, recorder: Recorder): Promise<void> {
  const { settings, dictionary } = usePageState.getState();
  const clip = await recorder.stopRecording();
  const pcm = recorder.lastClipPcm?.() ?? null;

  let selection = s.captured.trim();
  if (selection === '') {
    const again = ((await readClipboard()) ?? '').trim();
    if (again !== '' && again !== (s.saved ?? '').trim()) selection = again;
  }
  if (selection === '') selection = await frontPrimarySelection();
  if (selection === '') {
    console.warn('F10: no selected text captured');
    showToast('Select some text first');
    return restoreClipboard(s);
  }
  if (selection.length > MAX_SELECTION_CHARS) {
    console.warn('F10: selection too long', selection.length);
    showToast(`Selection too long (${selection.length} chars, max ${MAX_SELECTION_CHARS})`);
    return restoreClipboard(s);
  }
  // Offline speech, but the rewrite needs a chat key: said before the
  // transcription's wait, not after it.
  const route = await routeSpeech(() => missingChatKey('transform', settings));
  if (route.kind === 'refused') {
    showToast(route.message);
    return restoreClipboard(s);
  }

  const relevant = settings.dictionaryEnabledF10 ? relevantEntries(selection, dictionary) : [];
  let instruction: string;
  try {
    instruction = (
      await transcribeSpeech(route.voice, { clip, pcm }, settings, relevant)
    ).text.trim();
  } catch (e) {
    console.error('Transform instruction transcribe error:', e);
    await restoreClipboard(s);
    showToast("Couldn't hear the instruction — try again");
    return;
  }
  if (instruction && isSafetyRefusal(instruction)) {
    console.warn('F10: instruction safety refusal, aborting:', instruction.slice(0, 200));
    await restoreClipboard(s);
    showToast("Couldn't hear the instruction — try again");
    return;
  }
  if (!instruction) instruction = DEFAULT_INSTRUCTION;

  const systemPrompt = transformSystemPrompt(
    relevant.length ? vocabRules(relevant) : '',
    s.target,
    keepLanguageLine(settings.dictationLanguage, true),
  );
  const userMessage = transformUserMessage(selection, instruction);
  const chat = resolveTransformRoute(settings);
  if (!chat) {
    showToast(noChatKeyMessage('transform', settings));
    return restoreClipboard(s);
  }
  let answer: string;
  let answeredBy = chat.model;
  try {
    ({ answer, model: answeredBy } = await askOnRoute(chat, {
      systemPrompt,
      messages: [{ role: 'user', content: userMessage }],
      temperature: 0,
      onToken: () => undefined,
    }));
  } catch (e) {
    console.error('Transform AI error:', e);
    await restoreClipboard(s);
    showToast('Transform failed — AI request error');
    return;
  }

  let result = cleanTransformResult(answer, selection);
  if (result && settings.dictionaryEnabledF10) {
    result = correctText(result, dictionary, { fuzzy: false }).trim();
  }
  const record = (resultText: string): TransformRecord => ({
    id: crypto.randomUUID(),
    originalText: selection,
    instruction,
    resultText,
    timestamp: Date.now(),
    model: answeredBy,
    app: s.target.id,
  });
  if (!result || isUnusableTransform(result, selection)) {
    console.warn('F10: model returned unusable result:', answer.slice(0, 200));
    storeRecord(record(''), 'Failed to save empty transform record:');
    await restoreClipboard(s);
    showToast("Transform failed — model didn't return text");
    return;
  }
  if (result.trim() === selection) {
    storeRecord(record(result), 'Failed to save transform:');
    return restoreClipboard(s);
  }

  // The record is in memory before the paste; the store file is written
  // once the target has had the text: the write (synced to disk on the
  // host's UI thread) would otherwise hold up the host's answer to the
  // target's clipboard request.
  storeRecord(record(result), 'Failed to save transform:', { save: false });
  try {
    let typed: boolean;
    try {
      typed = (await pasteText(s.target, result)) === 'type';
    } catch (e) {
      throw new PasteFailure(errorText(e));
    }
    // Typed: the clipboard still holds what the copy left there.
    if (typed) await restoreClipboard(s);
    else if (usePageState.getState().settings.preserveClipboard && s.saved !== null) {
      await restoreClipboardAfterPaste(s.saved, result);
    }
  } finally {
    void saveTransforms(usePageState.getState().transforms);
  }
}

export function createTransformController(
  recorder: Recorder,
  cues: CopyCues,
  scheduler: Scheduler = timerScheduler,
): TransformController {
  let session: Session | null = null; // non-null: busy
  const { track, idle } = pipelineTracker();

  // Ends the session while the key is still held (nothing selected, or the
  // copy or microphone failed).
  const endDuringCapture = async (s: Session) => {
    s.ended = true;
    await recorder.stopRecording().catch(() => undefined);
    session = null;
    setRecordingMode(null);
    pillIdleUnlessRecording();
  };

  const capture = async (s: Session, probed: Promise<void>, ready: (ok: boolean) => void) => {
    let started: Promise<unknown> | null = null;
    try {
      s.saved = await readClipboard();
      const cleared = await host.clipboardWriteText('').then(
        () => true,
        () => false,
      );
      const baseline = cleared ? '' : (s.saved ?? '');
      // The keystroke depends on the target (terminals copy differently), so
      // the probe, a local call, comes first. Where the shortcut would be
      // no copy (the xterm family), the selection is PRIMARY only.
      await probed;
      const rules = normalisePasteRules(usePageState.getState().settings.pasteRules);
      const byShortcut = copiesByShortcut(rules, s.target.target);
      if (byShortcut) await host.simulateCopy(s.target.id === 'terminal');
      started = recorder.startRecording().then(() => ready(true));
      started.catch(() => undefined);
      const candidate = byShortcut ? await pollForSelection(baseline) : '';
      await started;
      s.captured = candidate || (await frontPrimarySelection());
    } catch (e) {
      ready(false);
      // A copy that failed leaves no recording to wait for.
      if (started) await started.catch(() => undefined);
      console.error('Failed to start transform recording:', e);
      if (s.released) return;
      await endDuringCapture(s);
      await restoreClipboard(s);
      return;
    }
    if (s.released || s.captured.trim() !== '') return;
    await endDuringCapture(s);
    showToast('Select some text first');
    await restoreClipboard(s);
  };

  const finish = async (s: Session) => {
    const rest = MIN_RECORDING_MS - (Date.now() - s.start);
    if (rest > 0) await sleep(rest);
    if (s.ended) return; // the capture ended it meanwhile
    s.released = true;
    showRecordingStopped(cues, true);
    s.processingStart = Date.now();
    try {
      if (await s.recorderReady) await processTransform(s, recorder);
      else {
        await recorder.stopRecording().catch(() => undefined);
        await restoreClipboard(s);
      }
    } catch (e) {
      if (e instanceof PasteFailure) {
        console.error('F10 paste failed, keeping result in clipboard:', e.message);
        showToast('Transform ready — paste failed, result kept in clipboard');
      } else {
        console.error('Transform error:', e);
        await restoreClipboard(s);
        showToast('Transform failed');
      }
    }
    await pillMinimumTime(s.start, s.processingStart);
    s.ended = true;
    session = null;
    pillIdleUnlessRecording();
  };

  const start = () => {
    let ready: (ok: boolean) => void = () => undefined;
    const s: Session = {
      start: Date.now(),
      processingStart: 0,
      captured: '',
      saved: null,
      target: GENERIC_PROFILE,
      released: false,
      ended: false,
      recorderReady: new Promise<boolean>((resolve) => (ready = resolve)),
    };
    session = s;
    showRecordingStarted('transform', cues, true);
    const probed = probeTarget().then((profile) => {
      s.target = profile;
    });
    if (resolveTransformRoute(usePageState.getState().settings)) prepareLocalStt();
    track(capture(s, probed, ready));
  };
  const gesture = createGesture(
    { doubleTap: 'none', tapGrace: false },
    {
      start,
      stop() {
        if (session && !session.ended) track(finish(session));
      },
    },
    scheduler,
  );

  return {
    // One session at a time: a press while the last one is still processed
    // (or another feature records) is ignored, and so is its release.
    press: () =>
      gesture.press({
        blocked: session !== null || usePageState.getState().isRecording,
        recording: false,
      }),
    release: () => gesture.release({ recording: session !== null && !session.ended }),
    idle,
  };
}
