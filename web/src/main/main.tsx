import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { runStartup, startSessions } from './engine/engine';
import { Root } from './shell';
import './main.css';

// The engine lives as long as the page, independent of React's lifecycle.
startSessions();
const started = runStartup();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root started={started} />
  </StrictMode>,
);
