// A card or row that acts as a button: focusable, a click, Enter or Space
// activates it (without scrolling). Cards that open details can ignore a
// click made while the user has text selected in the page, so selecting
// text inside them does not open them.
import type { KeyboardEvent, ReactNode } from 'react';

export interface ClickableCardProps {
  onActivate: () => void;
  ignoreWhileSelecting?: boolean;
  className?: string;
  title?: string;
  'aria-label'?: string;
  'aria-expanded'?: boolean;
  children?: ReactNode;
}

export function hasTextSelection(): boolean {
  const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
  return !!selection && !selection.isCollapsed && selection.toString().length > 0;
}

export function ClickableCard({
  onActivate,
  ignoreWhileSelecting,
  className,
  title,
  children,
  ...aria
}: ClickableCardProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onActivate();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      className={className ? `clickable ${className}` : 'clickable'}
      title={title}
      aria-label={aria['aria-label']}
      aria-expanded={aria['aria-expanded']}
      onClick={() => {
        if (ignoreWhileSelecting && hasTextSelection()) return;
        onActivate();
      }}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}
