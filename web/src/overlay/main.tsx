import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { connectOverlay } from './connect';
import { OverlayApp } from './OverlayApp';
import '../shared/a11y/a11y.css';
import './overlay.css';

// Listeners, keys and free mode are set up once, before the first render,
// and live as long as the overlay window.
const overlay = connectOverlay();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <OverlayApp overlay={overlay} />
  </StrictMode>,
);
