// Operations the three hotkey flows share: toasts in the pill, the target
// application probe, the pill's return to idle, and putting the user's
// clipboard back after a paste. Main page event loop.
import * as host from '../../../shared/host';
import { GENERIC_PROFILE, matchProfile, sendPillContext, type AppProfile } from '../text/profiles';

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

export async function probeTarget(): Promise<AppProfile> {
  let profile = GENERIC_PROFILE;
  try {
    const app = await host.getActiveApp();
    profile = matchProfile(app.exe, app.title);
  } catch {
    // The generic profile it is.
  }
  sendPillContext(profile);
  return profile;
}

export async function settlePill(sessionStart: number, processingStart: number): Promise<void> {
  const now = Date.now();
  const wait = Math.max(
    sessionStart ? 650 - (now - sessionStart) : 0,
    processingStart ? 500 - (now - processingStart) : 0,
    0,
  );
  if (wait > 0) await sleep(wait);
  host.setPillState('idle').catch(() => undefined);
  emitPillState('idle');
}

export const PASTE_SETTLE_MS = 120;
export const PASTE_READ_WAIT_MS = 1000;
const READ_POLL_MS = 25;

// After a paste: wait at least the settle time, and while no other
// application has read our text yet, up to a second in all; then put the
// user's text back, but only if the clipboard still holds ours (the user
// may have copied something meanwhile).
export async function restoreClipboardAfterPaste(saved: string, ours: string): Promise<void> {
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
}
