import { useEffect, useRef } from 'react';
import type { PillStore } from './store';
import { createWave, waveFrame, WAVE_HEIGHT, WAVE_WIDTH } from './wave';

// The wave surface stays mounted (CSS hides it outside recording and
// hands-free) so the frame loop lives as long as the page.
export function Wave({ store }: { store: PillStore }) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const wave = createWave();
    let frame = 0;
    const tick = (now: number) => {
      const state = store.getView().state;
      const showing = state === 'recording' || state === 'handsfree';
      waveFrame(wave, now, canvas.current, showing, window.devicePixelRatio);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [store]);

  return (
    <canvas
      ref={canvas}
      className="pill-wave"
      width={WAVE_WIDTH}
      height={WAVE_HEIGHT}
      aria-hidden="true"
    />
  );
}
