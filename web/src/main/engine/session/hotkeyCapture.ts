// While the Settings page records a new shortcut, the keys the user presses
// belong to the page: the hotkey controllers must not take them as a press.
// The global hook keeps reporting them (its table changes only when the new
// binding is saved), and its report may arrive after the page's own key
// event has already ended the capture, so the guard stays up for a short
// tail after the capture ends. Main page event loop.

/** How long after a capture ends hotkey presses are still ignored. */
export const CAPTURE_TAIL_MS = 400;

let capturing = false;
let endedAt = -Infinity;

export function beginHotkeyCapture(): void {
  capturing = true;
}

export function endHotkeyCapture(now: number = performance.now()): void {
  if (!capturing) return;
  capturing = false;
  endedAt = now;
}

/** True while a capture runs and for CAPTURE_TAIL_MS after it ended. */
export function hotkeyCaptureActive(now: number = performance.now()): boolean {
  return capturing || now - endedAt < CAPTURE_TAIL_MS;
}

/** The hook's press events; their releases pass (a controller ignores a release it never saw pressed). */
export const HOTKEY_PRESS_EVENTS: ReadonlySet<string> = new Set([
  'f8-start',
  'f9-start',
  'transform-start',
]);
