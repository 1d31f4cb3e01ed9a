import { useLayoutEffect, useRef } from 'react';
import type { Toast as ToastData } from './store';

// One line above the capsule. Keyed by the toast's id so a replacing toast
// is a new element and plays its fade-in from the start. After each render
// it reports the width its whole text needs (the element's scroll width,
// padding included, plus its border), so the window can grow to hold it.
// The slot stays in the page as a polite live region, so that a screen
// reader announces each toast added to it.
export function Toast({
  toast,
  fit,
}: {
  toast: ToastData | null;
  fit: (width: number | null) => void;
}) {
  const element = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = element.current;
    if (!toast || !el) {
      fit(null);
      return;
    }
    fit(el.scrollWidth + (el.offsetWidth - el.clientWidth));
  }, [toast, fit]);
  return (
    <div className="pill-toast-slot" aria-live="polite">
      {toast && (
        <div
          key={toast.id}
          ref={element}
          role="status"
          className="pill-toast"
          data-status={toast.status === 'error' ? 'error' : 'normal'}
        >
          {toast.message}
        </div>
      )}
    </div>
  );
}
