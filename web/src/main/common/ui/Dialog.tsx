// The modal dialog of the main-window pages: a dimmed, blurred backdrop below
// the title bar (the bar stays usable), a panel with a header and a scrolling
// body. A click on the backdrop or Escape closes it; a click inside does not.
// The keyboard focus moves into the panel when it opens (a control that
// focuses itself keeps it), Tab stays inside it, and closing gives the focus
// back to what had it before, usually the button or card that opened it.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { restoreFocus, trapTab } from '../../../shared/a11y/focus';

export interface DialogProps {
  title: string;
  meta?: ReactNode;
  wide?: boolean;
  onClose: () => void;
  children?: ReactNode;
}

export function Dialog({ title, meta, wide, onClose, children }: DialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  // Read while rendering: a field with autoFocus takes the focus before effects run.
  const [opener] = useState(() => document.activeElement);

  useEffect(() => {
    const el = panel.current;
    if (el && !el.contains(document.activeElement)) el.focus();
    return () => restoreFocus(opener);
  }, [opener]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      else if (panel.current) trapTab(panel.current, e);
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
        ref={panel}
        className={wide ? 'dialog dialog-wide' : 'dialog'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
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
