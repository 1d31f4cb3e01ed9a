// The Transform (F10) controller: while the key is held it copies the
// selection of the application in front through the clipboard and records
// the spoken instruction; on release it has a model rewrite the selection and
// pastes the result over it, putting the user's clipboard back. Main page
// event loop. One session at a time (busy spans press to pill idle); the
// pressed flag makes repeated reports of one press a no-op.
import { keepLanguageLine } from '../text/languages';
import * as host from '../../../shared/host';
import { correctText, relevantEntries, vocabRules } from '../text/dictionary';
import { chatWithCurrentModel } from '../models/fallback';
import { GENERIC_PROFILE, pasteText, type AppProfile } from '../text/profiles';
import { resolveTransformRoute } from '../providers/routing';
import { prepareLocalStt, transcribeLocal, voiceRouteNow } from '../local/localStt';
import { transcribe, vocabOptions } from '../providers/stt';
import { isSafetyRefusal } from '../text/transcriptGuard';
import { saveTransforms } from '../../data/persistence';
import { usePageState } from '../../data/pageState';
import type { TransformRecord } from '../../data/records';
import type { Cues, Recorder } from './dictation';
import {
  emitPillRecording,
  emitPillState,
  probeTarget,
  restoreClipboardAfterPaste,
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

const NO_TRANSFORM_KEY = 'Add your AI provider API key in Models & providers';

export const MIN_RECORDING_MS = 380;
export const COPY_POLLS = 8;
export const COPY_POLL_MS = 50;
export const PILL_MIN_AFTER_START_MS = 650;
export const PILL_MIN_AFTER_PROCESSING_MS = 500;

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
  const voice = await voiceRouteNow();
  if (voice.kind === 'none') {
    showToast(voice.message);
    return restoreClipboard(s);
  }
  // Offline speech, but the rewrite needs a chat key: said before the
  // transcription's wait, not after it.
  if (voice.kind === 'local' && !resolveTransformRoute(settings)) {
    showToast(NO_TRANSFORM_KEY);
    return restoreClipboard(s);
  }

  const relevant = settings.dictionaryEnabledF10 ? relevantEntries(selection, dictionary) : [];
  const gemini = voice.kind === 'cloud' && voice.route.provider === 'gemini';
  let instruction: string;
  try {
    instruction = (
      voice.kind === 'local'
        ? (await transcribeLocal({ clip, pcm })).text
        : await transcribe(settings, clip, vocabOptions(gemini, relevant))
    ).trim();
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
  const route = resolveTransformRoute(settings);
  if (!route) {
    showToast(NO_TRANSFORM_KEY);
    return restoreClipboard(s);
  }
  let answer: string;
  // The model that answered: the route's, or its replacement when the provider no longer has it.
  let answeredBy = route.model;
  try {
    ({ answer, model: answeredBy } = await chatWithCurrentModel({
      provider: route.provider,
      apiKey: route.key,
      model: route.model,
      baseUrl: route.baseUrl,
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
    try {
      await pasteText(s.target, result);
    } catch (e) {
      throw new PasteFailure(errorText(e));
    }
    if (usePageState.getState().settings.preserveClipboard && s.saved !== null) {
      await restoreClipboardAfterPaste(s.saved, result);
    }
  } finally {
    void saveTransforms(usePageState.getState().transforms);
  }
}

export function createTransformController(recorder: Recorder, cues: CopyCues): TransformController {
  let pressed = false;
  let ignoredPress = false;
  let session: Session | null = null; // non-null: busy
  const running = new Set<Promise<void>>();

  const track = (p: Promise<void>) => {
    running.add(p);
    void p.finally(() => running.delete(p));
  };
  const endRecordingFlags = () => {
    const state = usePageState.getState();
    state.setRecording(false);
    state.setActiveMode(null);
  };
  // The pill goes idle unless a newer session of another feature records by
  // now: the pill is then that session's.
  const pillIdle = () => {
    if (usePageState.getState().isRecording) return;
    host.setPillState('idle').catch(() => undefined);
    emitPillState('idle');
  };
  // Ends the session while the key is still held (nothing selected, or the
  // copy or microphone failed).
  const endDuringCapture = async (s: Session) => {
    s.ended = true;
    await recorder.stopRecording().catch(() => undefined);
    session = null;
    endRecordingFlags();
    pillIdle();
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
      // the probe, a local call, comes first.
      await probed;
      await host.simulateCopy(s.target.id === 'terminal');
      started = recorder.startRecording().then(() => ready(true));
      started.catch(() => undefined);
      const candidate = await pollForSelection(baseline);
      await started;
      s.captured = candidate;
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
    cues.playStopCue();
    endRecordingFlags();
    emitPillRecording(false);
    emitPillState('processing');
    host.hideRecordingPill().catch((e) => console.error('hide_recording_pill failed:', e));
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
    const now = Date.now();
    const wait = Math.max(
      PILL_MIN_AFTER_START_MS - (now - s.start),
      PILL_MIN_AFTER_PROCESSING_MS - (now - s.processingStart),
      0,
    );
    if (wait > 0) await sleep(wait);
    s.ended = true;
    session = null;
    pillIdle();
  };

  return {
    press() {
      if (pressed) return;
      pressed = true;
      if (session || usePageState.getState().isRecording) {
        ignoredPress = true;
        return;
      }
      ignoredPress = false;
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
      cues.playStartCue();
      const state = usePageState.getState();
      state.setRecording(true);
      state.setActiveMode('transform');
      host.showRecordingPill().catch((e) => console.error('show_recording_pill failed:', e));
      emitPillRecording(true);
      emitPillState('recording');
      const probed = probeTarget().then((profile) => {
        s.target = profile;
      });
      if (resolveTransformRoute(state.settings)) prepareLocalStt();
      track(capture(s, probed, ready));
    },

    release() {
      if (!pressed) return;
      pressed = false;
      if (ignoredPress) {
        ignoredPress = false;
        return;
      }
      if (session && !session.ended) track(finish(session));
    },

    async idle() {
      while (running.size) await Promise.allSettled([...running]);
    },
  };
}
