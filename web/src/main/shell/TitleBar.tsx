// The custom title bar of the frameless main window: the whole bar drags
// the window (the window manager's move), the two buttons minimise and hide
// to the tray.
import type { MouseEvent } from 'react';
import { windowHide, windowMinimize, windowStartDragging } from '../../shared/host';

const logFailure = (what: string) => (e: unknown) => console.error(`${what} failed:`, e);

export function TitleBar() {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as Element).closest('button')) return;
    e.preventDefault();
    windowStartDragging().catch(logFailure('Window drag'));
  };
  return (
    <header className="titlebar" data-testid="titlebar" onMouseDown={onMouseDown}>
      <span className="titlebar-title">Corvane</span>
      <button
        type="button"
        className="titlebar-button"
        aria-label="Minimize"
        title="Minimize"
        onClick={() => windowMinimize().catch(logFailure('Minimize'))}
      >
        <svg viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 5.5h10" stroke="currentColor" strokeWidth="1" />
        </svg>
      </button>
      <button
        type="button"
        className="titlebar-button close"
        aria-label="Close to tray"
        title="Close to tray"
        onClick={() => windowHide().catch(logFailure('Close to tray'))}
      >
        <svg viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" stroke="currentColor" strokeWidth="1" />
        </svg>
      </button>
    </header>
  );
}
