// While the Settings page records a new shortcut, the keys the user presses
// belong to the page: the hotkey controllers must not take them as a press.
// The global hook keeps reporting them (its table changes only when the new
// binding is saved), and its report may arrive after the page's own key
// event has already ended the capture, so presses stay ignored for a short
// tail after the capture ends. A bound function key is grabbed by the hook
// and never reaches the page at all: the hook's report of it is then the
// only sign of the press, so it is handed to the capture as that binding.
// Main page event loop.

export type HookPress = 'f8-start' | 'f9-start' | 'transform-start';

/** How long after a capture ends hotkey presses are still ignored. */
export const CAPTURE_TAIL_MS = 400;

let capturing: ((press: HookPress) => void) | null = null;
let endedAt = -Infinity;

/** Starts a capture; `onHookPress` gets the hook's reports of bound keys meanwhile. */
export function beginHotkeyCapture(
  onHookPress: (press: HookPress) => void = () => undefined,
): void {
  capturing = onHookPress;
}

export function endHotkeyCapture(now: number = performance.now()): void {
  if (!capturing) return;
  capturing = null;
  endedAt = now;
}

/** True while a capture runs and for CAPTURE_TAIL_MS after it ended. */
export function hotkeyCaptureActive(now: number = performance.now()): boolean {
  return capturing !== null || now - endedAt < CAPTURE_TAIL_MS;
}

/** The hook's press events; their releases pass (a controller ignores a release it never saw pressed). */
export const HOTKEY_PRESS_EVENTS: ReadonlySet<string> = new Set<HookPress>([
  'f8-start',
  'f9-start',
  'transform-start',
]);

/**
 * For the engine's dispatch of a hook event: true when the event is a press
 * that belongs to a capture (and was handed to it) rather than a hotkey.
 */
export function captureTakesHookEvent(event: string, now: number = performance.now()): boolean {
  if (!HOTKEY_PRESS_EVENTS.has(event) || !hotkeyCaptureActive(now)) return false;
  capturing?.(event as HookPress);
  return true;
}
