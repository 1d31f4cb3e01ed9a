// A list that renders only the rows near the visible part of its scrolling
// ancestor (the shell's content region), so that a page of 50,000 records
// opens and scrolls like one of fifty. The list is a count and a way to get
// row i (an array, or a search's matches that are looked up only for the rows
// shown), and only the rows shown are read. Rows keep their natural height: each
// rendered row is measured (after layout, and again by a ResizeObserver when
// it grows or shrinks, e.g. "Show more"), and the rows left out are stood in
// for by padding of their measured or estimated height. The engine's scroll
// anchoring keeps the view steady when a row's real height replaces the
// estimate. The up and down arrow keys move the focus to the same control
// of the row above or below (the rows next to a focused one are always
// rendered). Runs on the main page's event loop.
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
  const [view, setView] = useState<RowWindow>(() => ({
    start: 0,
    end: Math.min(items.length, Math.ceil(FALLBACK_VIEWPORT_PX / (estimate + gap))),
    top: 0,
    bottom: 0,
  }));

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
    const next = layout.window(-listTop - OVERSCAN_PX, -listTop + viewportHeight + OVERSCAN_PX);
    setView((prev) => (sameWindow(prev, next) ? prev : next));
  }, []);

  // Made by the first row that mounts (refs attach before the list's effects run).
  const resizeObserver = useRef<ResizeObserver | null>(null);

  useLayoutEffect(() => {
    const layout = (layoutRef.current ??= new RowLayout(estimate + gap));
    if (laidOutItems.current !== items) {
      layout.setRows(items.length, (index) => keyOf(items.at(index)!));
      laidOutItems.current = items;
    }
    refresh();
  });

  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const target: EventTarget = scroller === document.scrollingElement ? window : scroller;
    target.addEventListener('scroll', refresh, { passive: true });
    window.addEventListener('resize', refresh);
    return () => {
      target.removeEventListener('scroll', refresh);
      window.removeEventListener('resize', refresh);
      resizeObserver.current?.disconnect();
    };
  }, [refresh]);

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

  const end = Math.min(view.end, items.length);
  const start = Math.min(view.start, end);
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
      style={{ paddingTop: view.top, paddingBottom: view.bottom, marginBottom: -gap }}
    >
      {rows}
    </div>
  );
}
