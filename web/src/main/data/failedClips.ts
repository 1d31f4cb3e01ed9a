// Dictations whose transcription failed, kept by the host in the data folder
// (it caps their number and age) so the Transcripts page can retry them. This
// module holds the page's copy of the list and turns clips into records and
// back. Main page event loop.
import { create } from 'zustand';
import * as host from '../../shared/host';
import { bytesToBase64 } from '../engine/providers/stt';

export type FailedClip = host.FailedClipInfo;

export const useFailedClips = create<{ clips: FailedClip[] }>(() => ({ clips: [] }));

/** Reads the list from the host; a failure leaves the shown list as it was. */
export async function refreshFailedClips(): Promise<void> {
  try {
    const clips = await host.failedClipList();
    useFailedClips.setState({ clips: Array.isArray(clips) ? clips : [] });
  } catch (e) {
    console.error('Failed clips could not be listed:', e);
  }
}

/** Keeps a clip for a later retry; false when the host could not keep it. */
export async function keepFailedClip(
  clip: Blob,
  profile: string,
  durationMs: number,
): Promise<boolean> {
  try {
    await host.failedClipSave({
      name: crypto.randomUUID(),
      time: Date.now(),
      profile,
      durationMs: Math.max(0, Math.round(durationMs)),
      mimeType: clip.type || 'audio/webm',
      audio: bytesToBase64(new Uint8Array(await clip.arrayBuffer())),
    });
  } catch (e) {
    console.error('The failed dictation could not be kept:', e);
    return false;
  }
  await refreshFailedClips();
  return true;
}

export function base64ToBlob(base64: string, type: string): Blob {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type });
}

/** The kept clip's audio and details. Throws when the host has no such clip. */
export async function readFailedClip(name: string): Promise<{ info: FailedClip; audio: Blob }> {
  const { audio, ...info } = await host.failedClipRead(name);
  return { info, audio: base64ToBlob(audio, info.mimeType || 'audio/webm') };
}

export async function discardFailedClip(name: string): Promise<void> {
  try {
    await host.failedClipDelete(name);
  } catch (e) {
    console.error('The kept clip could not be deleted:', e);
  }
  await refreshFailedClips();
}
