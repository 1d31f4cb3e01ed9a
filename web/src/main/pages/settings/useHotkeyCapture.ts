// Recording a new shortcut for one hotkey row. While a row captures, every
// key press in the page is taken here before anything else sees it: it is
// neither typed nor taken as a hotkey, and the engine's hotkey controllers
// ignore the global hook's reports of it. Escape cancels; a modifier alone
// or a key that cannot be bound lets the capture go on.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  hotkeyFromKeyEvent,
  type HotkeyBinding,
  type HotkeyFeature,
} from '../../../shared/hotkeys';
import { beginHotkeyCapture, endHotkeyCapture } from '../../engine/session/hotkeyCapture';

export function useHotkeyCapture(onBinding: (row: HotkeyFeature, binding: HotkeyBinding) => void) {
  const [capturing, setCapturing] = useState<HotkeyFeature | null>(null);
  const handler = useRef(onBinding);
  useLayoutEffect(() => {
    handler.current = onBinding;
  });

  useEffect(() => {
    if (!capturing) return;
    beginHotkeyCapture();
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.type !== 'keydown' || e.repeat) return;
      if (e.code === 'Escape' || e.key === 'Escape') {
        setCapturing(null);
        return;
      }
      const binding = hotkeyFromKeyEvent(e);
      if (!binding) return;
      handler.current(capturing, { ...binding, scanCode: null });
      setCapturing(null);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('keyup', onKey, true);
      endHotkeyCapture();
    };
  }, [capturing]);

  /** A click on a row's button: start, stop (same row) or move the capture. */
  const toggle = (row: HotkeyFeature) => setCapturing((cur) => (cur === row ? null : row));
  return { capturing, toggle };
}
