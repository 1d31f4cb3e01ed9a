import { useEffect, useState } from 'react';
import {
  isOverlayFree,
  listen,
  windowHide,
  windowMinimize,
  windowStartDragging,
} from '../shared/host';

// Stand-in for the main window until the shell and pages arrive: a title bar
// that drags, minimises and closes to the tray, and a line of host status.
export function MainPlaceholder({ started }: { started: Promise<void> }) {
  const [status, setStatus] = useState('Connecting to the host…');
  const [page, setPage] = useState('dashboard');
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    void started.finally(() => setLoading(false));
  }, [started]);

  useEffect(() => {
    isOverlayFree()
      .then((free) => setStatus(`Host connected · overlay ${free ? 'free' : 'docked'}`))
      .catch((e: unknown) => setStatus(`Host unavailable: ${String(e)}`));
    const stop = listen('navigate', (id) => setPage(id));
    return () => {
      stop.then((f) => f());
    };
  }, []);

  return (
    <div className="shell">
      <header className="titlebar" onMouseDown={(e) => e.button === 0 && windowStartDragging()}>
        <span className="brand">Corvane</span>
        <span className="spacer" />
        <button
          title="Minimise"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => windowMinimize()}
        >
          –
        </button>
        <button
          title="Close to tray"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => windowHide()}
        >
          ×
        </button>
      </header>
      <main className="content" data-loading={loading}>
        {loading && <div className="spinner" aria-label="Loading" />}
        <h1>{page}</h1>
        <p className="status">{status}</p>
        <p>Hold F8 to dictate, F9 to ask, F10 to transform the selection.</p>
      </main>
    </div>
  );
}
