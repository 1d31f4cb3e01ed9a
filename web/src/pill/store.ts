// What the pill shows: the session's display state, the target application's
// badge and one toast. The pill decides nothing; it mirrors the events it is
// sent and reports its two buttons. Runs on the pill page's event loop.

export type DisplayState = 'idle' | 'recording' | 'processing' | 'handsfree';

const DISPLAY_STATES: readonly string[] = ['idle', 'recording', 'processing', 'handsfree'];

export interface Badge {
  icon: string;
  label: string;
}

export interface Toast {
  // New for every toast, so a replacing toast replays its animation.
  id: number;
  message: string;
  status: string;
}

export interface PillView {
  state: DisplayState;
  badge: Badge | null;
  toast: Toast | null;
}

// The page's ways out: the window's click-through flag, its width and the two
// button events. All are fire and forget; their failures are swallowed by the
// caller. The host widens and narrows the pill around its centre and keeps
// it on the screen, so the capsule never moves.
export interface PillEffects {
  setClickThrough(on: boolean): void;
  setWidth(width: number): void;
  send(event: 'pill-cancel' | 'pill-confirm'): void;
}

// The pill window's own size, and the room the toast slot keeps either side.
export const PILL_WIDTH = 180;
export const PILL_HEIGHT = 112;
export const TOAST_SIDE_MARGIN = 10;

export const TOAST_MS = 2400;
export const ERROR_TOAST_MS = 3200;

const field = (p: unknown, key: string): unknown =>
  p !== null && typeof p === 'object' ? (p as Record<string, unknown>)[key] : undefined;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export class PillStore {
  private view: PillView = { state: 'idle', badge: null, toast: null };
  private toastTimer: ReturnType<typeof setTimeout> | null = null;
  private toastCount = 0;
  private leftIdle = false;
  private width = PILL_WIDTH;
  private readonly listeners = new Set<() => void>();
  private readonly lookHooks = new Set<(state: DisplayState) => void>();

  constructor(private readonly effects: PillEffects) {}

  getView = (): PillView => this.view;

  /** Whether a session has shown in the pill yet (its state changes are announced from then on). */
  hasLeftIdle = (): boolean => this.leftIdle;

  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  // The capsule switches its look here, before React re-renders, so its size
  // transition starts on the very frame the state changes.
  onLook(fn: (state: DisplayState) => void): () => void {
    this.lookHooks.add(fn);
    return () => this.lookHooks.delete(fn);
  }

  setDisplayState(next: DisplayState): void {
    let view = this.view;
    if (next === 'idle' && view.badge) view = { ...view, badge: null };
    if (next !== view.state) {
      view = { ...view, state: next };
      if (next !== 'idle') this.leftIdle = true;
      this.effects.setClickThrough(next !== 'handsfree');
      for (const hook of this.lookHooks) hook(next);
    }
    this.commit(view);
  }

  // "pill-state": missing or empty means idle; an unknown name is ignored.
  applyPillState(payload: unknown): void {
    const raw = field(payload, 'state');
    const state = raw == null || raw === '' ? 'idle' : raw;
    if (typeof state === 'string' && DISPLAY_STATES.includes(state)) {
      this.setDisplayState(state as DisplayState);
    }
  }

  // "pill-context": a badge needs both an application id and an icon.
  applyContext(payload: unknown): void {
    const appId = text(field(payload, 'appId'));
    const icon = text(field(payload, 'icon'));
    const label = field(payload, 'label');
    const badge = appId && icon ? { icon, label: label == null ? appId : text(label) } : null;
    this.commit({ ...this.view, badge });
  }

  // A shown toast needs `toastWidth` px on one line (null: no toast). The
  // window grows to hold it whole and goes back to its size without one.
  fitToast = (toastWidth: number | null): void => {
    const wanted =
      toastWidth === null
        ? PILL_WIDTH
        : Math.max(PILL_WIDTH, Math.ceil(toastWidth) + 2 * TOAST_SIDE_MARGIN);
    if (wanted === this.width) return;
    this.width = wanted;
    this.effects.setWidth(wanted);
  };

  // "show-toast": replaces any shown toast and restarts the removal timer.
  showToast(payload: unknown): void {
    const message = text(field(payload, 'message'));
    const status = text(field(payload, 'status'));
    if (this.toastTimer !== null) clearTimeout(this.toastTimer);
    const toast = { id: ++this.toastCount, message, status };
    this.toastTimer = setTimeout(
      () => {
        this.toastTimer = null;
        this.commit({ ...this.view, toast: null });
      },
      status === 'error' ? ERROR_TOAST_MS : TOAST_MS,
    );
    this.commit({ ...this.view, toast });
  }

  // The buttons exist only in hands-free; the capsule reacts at once, before
  // the main page answers.
  cancel(): void {
    if (this.view.state !== 'handsfree') return;
    this.setDisplayState('idle');
    this.effects.send('pill-cancel');
  }

  confirm(): void {
    if (this.view.state !== 'handsfree') return;
    this.setDisplayState('processing');
    this.effects.send('pill-confirm');
  }

  private commit(view: PillView): void {
    if (view === this.view) return;
    this.view = view;
    for (const fn of this.listeners) fn();
  }
}
