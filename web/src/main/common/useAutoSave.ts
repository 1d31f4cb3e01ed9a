// The automatic save of the Models and Settings pages: every change restarts
// a timer, the save runs when it fires, and leaving the page runs a pending
// save at once instead of dropping it. The save function is read when it
// runs, so it sees the page's latest values. Main page event loop.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

export const AUTO_SAVE_DELAY_MS = 450;

export interface AutoSave {
  /** A change happened: (re)start the timer. */
  schedule(): void;
  /** Drops a pending save. */
  cancel(): void;
}

export function useAutoSave(save: () => unknown, delayMs = AUTO_SAVE_DELAY_MS): AutoSave {
  const saveRef = useRef(save);
  useLayoutEffect(() => {
    saveRef.current = save;
  });
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const cancel = useCallback(() => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  }, []);

  const schedule = useCallback(() => {
    cancel();
    timer.current = setTimeout(() => {
      timer.current = undefined;
      void saveRef.current();
    }, delayMs);
  }, [cancel, delayMs]);

  useEffect(
    () => () => {
      if (timer.current === undefined) return;
      cancel();
      void saveRef.current();
    },
    [cancel],
  );

  return { schedule, cancel };
}
