// Hotkeys pressed while the main window itself has the keyboard focus: the
// global hook may see them too, and the controllers' pressed flags make the
// second report a no-op.
import { keyEventMatches } from './hotkeys';
import type { AppHotkeys } from './hotkeyTypes';
import { hotkeyCaptureActive } from './hotkeyCapture';

export interface HotkeyHandlers {
  transcribe?: { press(): void; release(): void };
  askAi?: { press(): void; release(): void };
  transform?: { press(): void; release(): void };
}

const FEATURES = ['transcribe', 'askAi', 'transform'] as const;
type Feature = (typeof FEATURES)[number];

// Under X11 a held key's auto-repeat reaches the page as a release followed
// at once by a press, and now and then neither is marked as a repeat (the
// toolkit's repeat detection races the X event stream). Taken at face value
// that pair would end the recording mid-hold and start a second one. So a
// release takes effect only when no press of the same hotkey follows within
// this time; a press that does belongs to the same hold. No person lets go
// and presses again this fast.
export const RELEASE_SETTLE_MS = 30;

export function installHotkeyKeys(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  hotkeys: () => AppHotkeys,
  handlers: HotkeyHandlers,
): () => void {
  const pendingRelease = new Map<Feature, ReturnType<typeof setTimeout>>();
  const takePending = (feature: Feature): boolean => {
    const timer = pendingRelease.get(feature);
    if (timer === undefined) return false;
    clearTimeout(timer);
    pendingRelease.delete(feature);
    return true;
  };
  const onKey = (event: KeyboardEvent) => {
    const down = event.type === 'keydown';
    if (down && (event.repeat || event.defaultPrevented || hotkeyCaptureActive())) return;
    const bindings = hotkeys();
    for (const feature of FEATURES) {
      if (!keyEventMatches(event, bindings[feature])) continue;
      event.preventDefault();
      event.stopPropagation();
      const h = handlers[feature];
      if (down) {
        // A press right after a release: auto-repeat, the hold goes on.
        if (!takePending(feature)) h?.press();
      } else {
        takePending(feature);
        pendingRelease.set(
          feature,
          setTimeout(() => {
            pendingRelease.delete(feature);
            h?.release();
          }, RELEASE_SETTLE_MS),
        );
      }
    }
  };
  target.addEventListener('keydown', onKey as EventListener);
  target.addEventListener('keyup', onKey as EventListener);
  return () => {
    target.removeEventListener('keydown', onKey as EventListener);
    target.removeEventListener('keyup', onKey as EventListener);
    for (const timer of pendingRelease.values()) clearTimeout(timer);
    pendingRelease.clear();
  };
}
