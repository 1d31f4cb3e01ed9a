import { useEffect, useRef } from 'react';
import type { PillStore } from './store';
import { createWave, stillWave, waveFrame, WAVE_HEIGHT, WAVE_WIDTH } from './wave';

// An ordinary display frame, for the first frame after a pause.
const FRAME_MS = 1000 / 60;

// The wave surface stays mounted (CSS hides it outside recording and
// hands-free). The frame loop runs while the wave shows and sleeps otherwise,
// so an idle pill costs no CPU; on waking, the last frame time is set one
// ordinary frame back, so the bars go on exactly as if the loop had run.
// With the desktop's reduced-motion setting the bars are drawn once, at rest.
export function Wave({ store }: { store: PillStore }) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const wave = createWave();
    let frame = 0;
    let running = false;
    const showing = () => {
      const state = store.getView().state;
      return state === 'recording' || state === 'handsfree';
    };
    const tick = (now: number) => {
      const show = showing();
      waveFrame(wave, now, canvas.current, show, window.devicePixelRatio);
      if (show) {
        frame = requestAnimationFrame(tick);
      } else {
        running = false;
      }
    };
    const reduced =
      typeof window.matchMedia === 'function'
        ? window.matchMedia('(prefers-reduced-motion: reduce)')
        : null;
    const wake = () => {
      if (running || !showing()) return;
      if (reduced?.matches) {
        stillWave(wave, canvas.current, window.devicePixelRatio);
        return;
      }
      running = true;
      frame = requestAnimationFrame((now) => {
        if (wave.lastFrame !== null) wave.lastFrame = now - FRAME_MS;
        tick(now);
      });
    };
    const unsubscribe = store.subscribe(wake);
    wake();
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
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
