// Free mode of the overlay window: dragging by the header, resizing by the
// three zones, and the debounced save of the bounds. The window system does
// the moving; the page sets the inner size itself, at most once per display
// frame, so a fast drag never queues window updates. Overlay page event loop.
import * as host from '../shared/host';

export type Axis = 'horizontal' | 'vertical' | 'both';

export const MIN_WIDTH = 300;
export const MAX_WIDTH = 1200;
export const MIN_HEIGHT = 260;
export const MAX_HEIGHT = 900;
export const SAVE_DELAY_MS = 150;

export const AXIS_CURSORS: Readonly<Record<Axis, string>> = {
  horizontal: 'ew-resize',
  vertical: 'ns-resize',
  both: 'nwse-resize',
};

export interface Size {
  width: number;
  height: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The size a resize asks for: the start size plus the pointer's movement in
// logical pixels along the zone's axis, within the panel's limits.
export function resizedSize(start: Size, axis: Axis, dx: number, dy: number): Size {
  return {
    width: clamp(axis === 'vertical' ? start.width : start.width + dx, MIN_WIDTH, MAX_WIDTH),
    height: clamp(axis === 'horizontal' ? start.height : start.height + dy, MIN_HEIGHT, MAX_HEIGHT),
  };
}

interface Drag {
  pointerId: number;
  axis: Axis;
  startX: number;
  startY: number;
  start: Size;
  scale: number;
  pending: Size | null;
  frame: number | null;
  element: Element;
  stop: () => void;
}

export interface FrameClock {
  request(cb: () => void): number;
  cancel(id: number): void;
}

const browserFrames: FrameClock = {
  request: (cb) => requestAnimationFrame(cb),
  cancel: (id) => cancelAnimationFrame(id),
};

export class FreeWindow {
  private free = false;
  private size: Size = { width: 420, height: 720 };
  private scale = 1;
  private drag: Drag | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private unlisten: (() => void) | null = null;

  constructor(
    private readonly frames: FrameClock = browserFrames,
    private readonly page: EventTarget = window,
  ) {}

  get isFree(): boolean {
    return this.free;
  }

  get resizing(): boolean {
    return this.drag !== null;
  }

  get cachedSize(): Size {
    return { ...this.size };
  }

  // Every announcement of free mode follows a placement by the host, which
  // may have changed the size: the cache is read again.
  setFree(on: boolean): void {
    if (on === this.free) {
      if (on) void this.refreshSize();
      return;
    }
    this.free = on;
    if (on) {
      void this.refreshSize();
      const pending = [
        host.listen('window-moved', () => this.onMovedOrResized(null)),
        host.listen('window-resized', (size) => this.onMovedOrResized(size)),
      ];
      for (const p of pending) p.catch((e) => console.error('Overlay window listener failed:', e));
      this.unlisten = () => pending.forEach((p) => void p.then((f) => f()).catch(() => undefined));
    } else {
      this.unlisten?.();
      this.unlisten = null;
      this.dropSave();
    }
  }

  // Header press: the window manager moves the window from here on.
  startMove(event: { preventDefault(): void; target: EventTarget | null }): void {
    if (!this.free || this.drag) return;
    const target = event.target as Element | null;
    if (target?.closest?.('button, select, label')) return;
    event.preventDefault();
    host.windowStartDragging().catch((e) => console.error('Window drag failed:', e));
  }

  // A primary-button press on a zone; `element` is the zone, which captures
  // the pointer until the resize ends.
  beginResize(event: PointerEvent, axis: Axis, element: Element): void {
    if (!this.free || event.button !== 0 || this.drag) return;
    event.preventDefault();
    event.stopPropagation();
    const drag: Drag = {
      pointerId: event.pointerId,
      axis,
      startX: event.screenX,
      startY: event.screenY,
      start: { ...this.size },
      scale: this.scale,
      pending: null,
      frame: null,
      element,
      stop: () => undefined,
    };
    // Listened for on the whole page: the engine drops the zone's pointer
    // capture when the window changes size under the pointer, and the
    // pointer's later events then reach the page elsewhere.
    const onMove = (e: Event) => this.onResizeMove(e as PointerEvent);
    const onEnd = (e: Event) => this.endResize(e as PointerEvent);
    const page = this.page;
    page.addEventListener('pointermove', onMove, true);
    page.addEventListener('pointerup', onEnd, true);
    page.addEventListener('pointercancel', onEnd, true);
    drag.stop = () => {
      page.removeEventListener('pointermove', onMove, true);
      page.removeEventListener('pointerup', onEnd, true);
      page.removeEventListener('pointercancel', onEnd, true);
    };
    this.drag = drag;
    document.documentElement.dataset.resizing = axis;
    document.documentElement.style.cursor = AXIS_CURSORS[axis];
    try {
      element.setPointerCapture?.(event.pointerId);
    } catch {
      // The pointer is gone already; its release ends the resize.
    }
  }

  private onResizeMove(event: PointerEvent): void {
    const d = this.drag;
    if (!d || event.pointerId !== d.pointerId) return;
    const dx = (event.screenX - d.startX) / d.scale;
    const dy = (event.screenY - d.startY) / d.scale;
    d.pending = resizedSize(d.start, d.axis, dx, dy);
    if (d.frame === null) {
      d.frame = this.frames.request(() => {
        d.frame = null;
        this.applyPending(d);
      });
    }
  }

  private applyPending(d: Drag): void {
    if (!d.pending) return;
    const size = d.pending;
    d.pending = null;
    this.size = size;
    host
      .windowSetSize(size.width, size.height)
      .catch((e) => console.error('Window resize failed:', e));
  }

  private endResize(event: PointerEvent): void {
    const d = this.drag;
    if (!d || event.pointerId !== d.pointerId) return;
    this.applyPending(d);
    d.stop();
    if (d.frame !== null) this.frames.cancel(d.frame);
    try {
      d.element.releasePointerCapture?.(d.pointerId);
    } catch {
      // Already released.
    }
    this.drag = null;
    delete document.documentElement.dataset.resizing;
    document.documentElement.style.cursor = '';
    this.restartSave();
  }

  // A resize to the size the page itself set last is the window system's
  // late echo of that resize, saved already at the gesture's end.
  private onMovedOrResized(resized: Size | null): void {
    if (!this.free || this.drag) return;
    if (resized) {
      const echo =
        Math.abs(resized.width / this.scale - this.size.width) < 1 &&
        Math.abs(resized.height / this.scale - this.size.height) < 1;
      if (echo) return;
      void this.refreshSize();
    }
    this.restartSave();
  }

  private async refreshSize(): Promise<void> {
    try {
      const [inner, scale] = await Promise.all([host.windowInnerSize(), host.windowScaleFactor()]);
      if (!(scale > 0)) return;
      this.size = { width: inner.width / scale, height: inner.height / scale };
      this.scale = scale;
    } catch {
      // The cache stays as it was.
    }
  }

  private restartSave(): void {
    this.dropSave();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      host
        .saveOverlayFreeBounds()
        .catch((e) => console.error('Saving the overlay bounds failed:', e));
    }, SAVE_DELAY_MS);
  }

  private dropSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }
}
