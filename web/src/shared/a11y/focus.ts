// Keyboard focus helpers shared by the pages: what can take the focus inside
// an element, and keeping Tab inside a modal panel. Runs on the page's event
// loop; pure DOM, no React.

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements inside `root` that Tab reaches, in document order. */
export function tabbables(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest('[inert], [hidden], [aria-hidden="true"]'),
  );
}

/**
 * Handles a Tab press inside a modal panel: from its last control (or the
 * panel itself) to the first, and back with Shift, so the focus never leaves
 * it. Returns whether the key was taken.
 */
export function trapTab(panel: HTMLElement, e: KeyboardEvent): boolean {
  if (e.key !== 'Tab') return false;
  const items = tabbables(panel);
  if (items.length === 0) {
    e.preventDefault();
    panel.focus();
    return true;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const outside = !panel.contains(active) || active === panel;
  if (e.shiftKey && (outside || active === first)) {
    e.preventDefault();
    last.focus();
    return true;
  }
  if (!e.shiftKey && (outside || active === last)) {
    e.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

/** Gives the focus back to `el` if it is still in the document. */
export function restoreFocus(el: Element | null): void {
  if (el instanceof HTMLElement && el.isConnected && el !== document.body) {
    el.focus({ preventScroll: true });
  }
}
