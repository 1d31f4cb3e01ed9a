import type { ReactNode } from 'react';

// A card with centred muted text, for a list or section with nothing in it.
export function EmptyState({ children }: { children?: ReactNode }) {
  return <div className="empty-state">{children}</div>;
}
