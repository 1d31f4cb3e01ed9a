import type { Toast as ToastData } from './store';

// One line above the capsule. Keyed by the toast's id so a replacing toast
// is a new element and plays its fade-in from the start.
export function Toast({ toast }: { toast: ToastData | null }) {
  return (
    <div className="pill-toast-slot">
      {toast && (
        <div
          key={toast.id}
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
