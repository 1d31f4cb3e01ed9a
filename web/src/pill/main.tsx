import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { listen } from '../shared/host';
import './pill.css';

// Stand-in pill: shows the state name it is sent.
function Pill() {
  const [state, setState] = useState('idle');
  useEffect(() => {
    const stop = listen('pill-state', (p) => setState(p.state));
    return () => {
      stop.then((f) => f());
    };
  }, []);
  return (
    <div className="pill" data-state={state}>
      <span>{state}</span>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Pill />
  </StrictMode>,
);
