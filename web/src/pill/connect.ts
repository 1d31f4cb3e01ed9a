// Joins the pill store to the host: the three listeners, the click-through
// flag and the button events. Called once when the page loads; nothing here
// is ever torn down, and no failure of the bridge reaches the page.
import {
  emitEvent,
  listen,
  listenPageEvent,
  windowSetIgnoreCursorEvents,
  windowSetSize,
} from '../shared/host';
import { PILL_HEIGHT, PillStore, type PillEffects } from './store';

function quietly(run: () => Promise<unknown>): void {
  try {
    run().catch(() => undefined);
  } catch {
    // No host bridge (outside the app): nothing to reach.
  }
}

export const hostEffects: PillEffects = {
  setClickThrough: (on) => quietly(() => windowSetIgnoreCursorEvents(on)),
  setWidth: (width) => quietly(() => windowSetSize(width, PILL_HEIGHT)),
  send: (event) => quietly(() => emitEvent(event, {})),
};

export function createPill(effects: PillEffects = hostEffects): PillStore {
  const store = new PillStore(effects);
  effects.setClickThrough(true);
  quietly(() => listen('pill-state', (p) => store.applyPillState(p)));
  quietly(() => listenPageEvent('pill-context', (p) => store.applyContext(p)));
  // Toasts sent before this page listened (start-up problems) are sent
  // again once it says it is ready.
  quietly(() =>
    listenPageEvent('show-toast', (p) => store.showToast(p)).then(() =>
      emitEvent('pill-ready', {}),
    ),
  );
  return store;
}
