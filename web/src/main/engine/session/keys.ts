// Hotkeys pressed while the main window itself has the keyboard focus: the
// global hook may see them too, and the controllers' pressed flags make the
// second report a no-op.
import { keyEventMatches } from '../../../shared/hotkeys';
import type { AppHotkeys } from '../../../shared/hotkeyTypes';

export interface HotkeyHandlers {
  transcribe?: { press(): void; release(): void };
  askAi?: { press(): void; release(): void };
  transform?: { press(): void; release(): void };
}

const FEATURES = ['transcribe', 'askAi', 'transform'] as const;

export function installHotkeyKeys(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  hotkeys: () => AppHotkeys,
  handlers: HotkeyHandlers,
): () => void {
  const onKey = (event: KeyboardEvent) => {
    const down = event.type === 'keydown';
    if (down && (event.repeat || event.defaultPrevented)) return;
    const bindings = hotkeys();
    for (const feature of FEATURES) {
      if (!keyEventMatches(event, bindings[feature])) continue;
      event.preventDefault();
      event.stopPropagation();
      const h = handlers[feature];
      if (h) {
        if (down) h.press();
        else h.release();
      }
    }
  };
  target.addEventListener('keydown', onKey as EventListener);
  target.addEventListener('keyup', onKey as EventListener);
  return () => {
    target.removeEventListener('keydown', onKey as EventListener);
    target.removeEventListener('keyup', onKey as EventListener);
  };
}
