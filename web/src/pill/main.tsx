import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createPill } from './connect';
import { PillApp } from './PillApp';
import '../shared/a11y/a11y.css';
import './pill.css';

// Listeners and click-through are set up once, before the first render, and
// live as long as the pill window.
const store = createPill();
document.addEventListener('contextmenu', (e) => e.preventDefault());

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PillApp store={store} />
  </StrictMode>,
);
