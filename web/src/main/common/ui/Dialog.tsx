// The modal dialog of the main-window pages: a dimmed, blurred backdrop below
// the title bar (the bar stays usable), a panel with a header and a scrolling
// body. A click on the backdrop or Escape closes it; a click inside does not.
import { useEffect, useId, type ReactNode } from 'react';

export interface DialogProps {
  title: string;
  meta?: ReactNode;
  wide?: boolean;
  onClose: () => void;
  children?: ReactNode;
}

export function Dialog({ title, meta, wide, onClose, children }: DialogProps) {
  const titleId = useId();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className={wide ? 'dialog dialog-wide' : 'dialog'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <header className="dialog-header">
          <div className="dialog-heading">
            <h2 id={titleId}>{title}</h2>
            {meta !== undefined && <div className="dialog-meta">{meta}</div>}
          </div>
          <button type="button" className="dialog-close" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="dialog-body selectable">{children}</div>
      </div>
    </div>
  );
}
