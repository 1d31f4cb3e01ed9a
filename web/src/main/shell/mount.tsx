import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Root } from './Root';

// Renders the window's interface into #root; `started` settles when the
// engine's start-up has run.
export function mountShell(started: Promise<void>): void {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root started={started} />
    </StrictMode>,
  );
}
