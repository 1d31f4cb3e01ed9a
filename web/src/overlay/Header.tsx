// The panel's header: history toggle, the continuous switch and close. In
// free mode a press on it (off its buttons) moves the window.
import { useStore } from 'zustand';
import type { Overlay } from './connect';

export function Header({ overlay }: { overlay: Overlay }) {
  const { store, free: freeWindow } = overlay;
  const free = useStore(store, (s) => s.free);
  const historyOpen = useStore(store, (s) => s.historyOpen);
  const continuous = useStore(store, (s) => s.continuous);
  return (
    <div
      className="overlay-header"
      title={free ? 'Drag header to move' : undefined}
      onPointerDown={free ? (e) => freeWindow.startMove(e) : undefined}
    >
      <button
        type="button"
        className="overlay-history-button"
        data-open={historyOpen}
        title={historyOpen ? 'Back to chat' : 'View history'}
        aria-label="Toggle session history"
        aria-pressed={historyOpen}
        onClick={overlay.toggleHistory}
      >
        <span className="overlay-sidebar-icon" aria-hidden="true" />
      </button>
      <div className="overlay-header-right">
        <button
          type="button"
          className="overlay-pill-button overlay-chat-button"
          data-on={continuous}
          title="Keep context across F9 turns"
          onClick={overlay.toggleContinuous}
        >
          {continuous ? 'Chat on' : 'Chat off'}
        </button>
        <button
          type="button"
          className="overlay-pill-button overlay-close-button"
          aria-label="Esc: close the panel"
          onClick={overlay.close}
        >
          Esc
        </button>
      </div>
    </div>
  );
}
