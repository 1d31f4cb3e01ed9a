import { runStartup, startSessions } from './engine/engine';
import '../shared/a11y/a11y.css';
import './main.css';

// The engine lives as long as the page, independent of React's lifecycle. The
// window's interface (React's renderer, the pages, the answer renderer) is
// most of the page's code: it is loaded once the engine's start-up has run,
// so that a hotkey press works as soon as the stored keys are read. The
// interface would show its loading state until then anyway.
startSessions();
const started = runStartup();

void started
  .then(() => import('./shell/mount'))
  .then(
    ({ mountShell }) => mountShell(started),
    (e: unknown) => console.error('The window could not be drawn:', e),
  );
