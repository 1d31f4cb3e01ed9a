// A list that renders only the rows near the visible part of its scrolling
// ancestor (the shell's content region), so that a page of 50,000 records
// opens and scrolls like one of fifty. The list is a count and a way to get
// row i (an array, or a search's matches that are looked up only for the rows
// shown), and only the rows shown are read. Rows keep their natural height: each
// rendered row is measured (after layout, and again by a ResizeObserver when
// it grows or shrinks, e.g. "Show more"), and the rows left out are stood in
// for by padding of their measured or estimated height. The engine's scroll
// anchoring keeps the view steady when a row's real height replaces the
// estimate. A new list (a query's matches) first renders only the rows in
// view, so the frame that shows it waits for as few rows as can be; the rows
// beyond the view follow right after that frame is painted. The up and down
// arrow keys move the focus to the same control of the row above or below
// (the rows next to a focused one are rendered, once the list has settled).
// Runs on the main page's event loop.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { tabbables } from '../../../shared/a11y/focus';
import { RowLayout, sameWindow, type RowWindow } from './rowLayout';
import './list.css';

/** Pixels rendered beyond the visible part, above and below. */
export const OVERSCAN_PX = 800;
/** Viewport height assumed when the scroller has none (not laid out yet, or a test DOM). */
const FALLBACK_VIEWPORT_PX = 1200;

/** What a windowed list shows: how many rows, and the item of each (an array is one). */
export interface ListRows<T> {
  readonly length: number;
  at(index: number): T | undefined;
}

export interface WindowedListProps<T> {
  items: ListRows<T>;
  keyOf: (item: T) => string;
  /** Height in px assumed for a row that has not been rendered yet. */
  estimate: number;
  /** Space between rows in px. */
  gap: number;
  renderItem: (item: T) => ReactNode;
  className?: string;
  'aria-label'?: string;
  /** The rows are the options of a listbox around the list: no list roles of its own. */
  inListbox?: boolean;
}

/** The rows rendered, and those of them in view, for one list. */
interface ListView<T> extends RowWindow {
  inView: RowWindow;
  items: ListRows<T>;
}

/** Runs `work` once the next frame has been painted; returns its cancel. */
function afterPaint(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(work, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => (timer = setTimeout(work, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

function scrollParentOf(el: HTMLElement): HTMLElement {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay') return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/**
 * Moves the focus from a control of one row to the matching control of the
 * neighbouring row: the same kind of control when it has one, else the one at
 * the same place, else its first. Text fields keep their arrow keys.
 */
export function moveRowFocus(list: HTMLElement, e: KeyboardEvent<HTMLElement>): void {
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
  const from = e.target as HTMLElement;
  if (from.matches('input, textarea, select')) return;
  const row = from.closest('[data-index]');
  if (!row || row.parentElement !== list) return;
  const next = e.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
  if (!next) return;
  const options = tabbables(next);
  if (options.length === 0) return;
  e.preventDefault();
  const at = tabbables(row).indexOf(from);
  const target =
    options.find((o) => o.tagName === from.tagName && o.className === from.className) ??
    options[Math.min(Math.max(at, 0), options.length - 1)];
  target.focus();
}

export function WindowedList<T>({
  items,
  keyOf,
  estimate,
  gap,
  renderItem,
  className,
  'aria-label': ariaLabel,
  inListbox,
}: WindowedListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const layoutRef = useRef<RowLayout | null>(null);
  const laidOutItems = useRef<ListRows<T> | null>(null);
  const scrollerRef = useRef<HTMLElement | null>(null);
  const [view, setView] = useState<ListView<T>>(() => {
    const first = {
      start: 0,
      end: Math.min(items.length, Math.ceil(FALLBACK_VIEWPORT_PX / (estimate + gap))),
      top: 0,
      bottom: 0,
    };
    return { ...first, inView: first, items };
  });
  // While a new list waits for its first frame: no rows beyond the view.
  const narrow = useRef(true);
  const widen = useRef<(() => void) | null>(null);

  // Measures the rendered rows and works out the window for the current
  // scroll position; sets the view only when it changed, so it settles.
  const refresh = useCallback(() => {
    const list = listRef.current;
    const layout = layoutRef.current;
    if (!list || !layout) return;
    for (const child of list.children) {
      const row = child as HTMLElement;
      const index = Number(row.dataset.index);
      if (row.dataset.key !== undefined) layout.measure(index, row.dataset.key, row.offsetHeight);
    }
    const scroller = (scrollerRef.current ??= scrollParentOf(list));
    const isDocument = scroller === document.scrollingElement;
    const viewportTop = isDocument ? 0 : scroller.getBoundingClientRect().top + scroller.clientTop;
    const viewportHeight = scroller.clientHeight || FALLBACK_VIEWPORT_PX;
    const listTop = list.getBoundingClientRect().top - viewportTop;
    const overscan = narrow.current ? 0 : OVERSCAN_PX;
    const next = layout.window(-listTop - overscan, -listTop + viewportHeight + overscan);
    const inView = narrow.current ? next : layout.window(-listTop, -listTop + viewportHeight);
    const shown = laidOutItems.current!;
    setView((prev) =>
      prev.items === shown && sameWindow(prev, next) && sameWindow(prev.inView, inView)
        ? prev
        : { ...next, inView, items: shown },
    );
  }, []);

  const onScroll = useCallback(() => {
    narrow.current = false;
    refresh();
  }, [refresh]);

  // Made by the first row that mounts (refs attach before the list's effects run).
  const resizeObserver = useRef<ResizeObserver | null>(null);

  useLayoutEffect(() => {
    const layout = (layoutRef.current ??= new RowLayout(estimate + gap));
    if (laidOutItems.current !== items) {
      layout.setRows(items.length, (index) => keyOf(items.at(index)!));
      laidOutItems.current = items;
      narrow.current = true;
      widen.current?.();
      widen.current = afterPaint(onScroll);
    }
    refresh();
  });

  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const target: EventTarget = scroller === document.scrollingElement ? window : scroller;
    target.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', onScroll);
    return () => {
      target.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', onScroll);
      resizeObserver.current?.disconnect();
      widen.current?.();
    };
  }, [onScroll]);

  // One stable callback for every row: observe it while it is mounted.
  const observeRow = useCallback(
    (el: HTMLDivElement | null) => {
      if (!el || typeof ResizeObserver !== 'function') return;
      const observer = (resizeObserver.current ??= new ResizeObserver(() => refresh()));
      observer.observe(el);
      return () => observer.unobserve(el);
    },
    [refresh],
  );

  // A list not laid out yet shows the rows at the places that were in view.
  const shown = view.items === items ? view : view.inView;
  const end = Math.min(shown.end, items.length);
  const start = Math.min(shown.start, end);
  const rows: ReactNode[] = [];
  for (let index = start; index < end; index++) {
    const item = items.at(index)!;
    const key = keyOf(item);
    rows.push(
      <div
        key={key}
        ref={observeRow}
        role={inListbox ? 'none' : 'listitem'}
        data-index={index}
        data-key={key}
        style={{ paddingBottom: gap }}
      >
        {renderItem(item)}
      </div>,
    );
  }
  return (
    <div
      ref={listRef}
      className={className ? `windowed-list ${className}` : 'windowed-list'}
      role={inListbox ? 'none' : 'list'}
      aria-label={ariaLabel}
      onKeyDown={(e) => moveRowFocus(e.currentTarget, e)}
      style={{ paddingTop: shown.top, paddingBottom: shown.bottom, marginBottom: -gap }}
    >
      {rows}
    </div>
  );
}
