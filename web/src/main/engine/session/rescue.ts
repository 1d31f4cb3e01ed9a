// Second chances for a dictation: a clip kept after a failed transcription,
// transcribed and polished again from the Transcripts page; and the newest
// transcription pasted again from the tray menu. Main page event loop.
import * as host from '../../../shared/host';
import { pasteText, profileById } from '../text/profiles';
import {
  discardFailedClip,
  readFailedClip,
  refreshFailedClips,
  type FailedClip,
} from '../../data/failedClips';
import { untilLoaded, untilRecordListsIn } from '../../data/loading';
import { usePageState } from '../../data/pageState';
import {
  NOTHING_HEARD,
  PASTE_FAILED,
  dictationText,
  storeTranscription,
  type DictationText,
} from './dictation';
import { probeTarget, restoreClipboardAfterPaste, showToast } from './ops';

export const RETRY_READY = 'Transcription ready — copied';
export const RETRY_FAILED = 'Retry failed — the recording stays in Transcripts';
export const NO_TRANSCRIPTION_YET = 'No transcription to paste yet';

// Retries already running, by clip name: a second click waits for the first.
const running = new Map<string, Promise<void>>();

/**
 * Transcribes a kept clip again. On success the record is stored, the text
 * put on the clipboard and the clip deleted; a refusal or an empty
 * transcript deletes it too (there was nothing to lose). A failed request or
 * a missing voice key keeps it.
 */
export function retryFailedClip(name: string): Promise<void> {
  const already = running.get(name);
  if (already) return already;
  const run = retry(name).finally(() => running.delete(name));
  running.set(name, run);
  return run;
}

async function retry(name: string): Promise<void> {
  await untilLoaded();
  let clip: { info: FailedClip; audio: Blob };
  try {
    clip = await readFailedClip(name);
  } catch (e) {
    console.error('The kept clip could not be read:', e);
    await refreshFailedClips();
    return;
  }
  const profile = profileById(clip.info.profile);
  let outcome: DictationText;
  try {
    outcome = await dictationText({ clip: clip.audio, pcm: null }, profile);
  } catch (e) {
    console.error('Retry of a kept clip failed:', e);
    showToast(RETRY_FAILED);
    return;
  }
  switch (outcome.kind) {
    case 'no-route':
      showToast(outcome.message);
      return;
    case 'refused':
      showToast(outcome.message);
      break;
    case 'empty':
      showToast(NOTHING_HEARD);
      break;
    case 'text':
      storeTranscription(outcome.text, profile.id, outcome);
      try {
        await host.clipboardWriteText(outcome.text);
        showToast(RETRY_READY, 'info');
      } catch (e) {
        console.error('The retried text could not be copied:', e);
        showToast('Transcription ready — see Transcripts', 'info');
      }
      break;
  }
  await discardFailedClip(name);
}

/** Pastes the newest stored transcription into the application in front. */
export async function pasteLastTranscription(): Promise<void> {
  await untilRecordListsIn();
  const [last] = usePageState.getState().transcriptions;
  if (!last) {
    showToast(NO_TRANSCRIPTION_YET, 'info');
    return;
  }
  const profile = await probeTarget();
  let saved: string | null = null;
  if (usePageState.getState().settings.preserveClipboard) {
    try {
      saved = await host.clipboardReadText();
    } catch {
      saved = null;
    }
  }
  try {
    await pasteText(profile, last.text);
  } catch (e) {
    console.error('Paste of the last transcription failed:', e);
    showToast(PASTE_FAILED);
    return;
  }
  if (saved !== null) await restoreClipboardAfterPaste(saved, last.text);
}
