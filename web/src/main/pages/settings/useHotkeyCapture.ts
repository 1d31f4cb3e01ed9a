// Recording a new shortcut for one hotkey row. While a row captures, every
// key press in the page is taken here before anything else sees it: it is
// neither typed nor taken as a hotkey, and the engine's hotkey controllers
// ignore the global hook's reports of it. Escape cancels; a modifier alone
// or a key that cannot be bound lets the capture go on. A bound function key
// is grabbed by the global hook and never reaches the page; the hook's report
// of it stands for the key, so it is captured as the binding it reported.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  hotkeyFromKeyEvent,
  type AppHotkeys,
  type HotkeyBinding,
  type HotkeyFeature,
} from '../../../shared/hotkeys';
import {
  beginHotkeyCapture,
  endHotkeyCapture,
  type HookPress,
} from '../../../shared/hotkeyCapture';

const HOOK_FEATURE: Record<HookPress, HotkeyFeature> = {
  'f8-start': 'transcribe',
  'f9-start': 'askAi',
  'transform-start': 'transform',
};

/** `hostTable` gives the bindings the global hook currently matches. */
export function useHotkeyCapture(
  hostTable: () => AppHotkeys,
  onBinding: (row: HotkeyFeature, binding: HotkeyBinding) => void,
) {
  const [capturing, setCapturing] = useState<HotkeyFeature | null>(null);
  const handler = useRef(onBinding);
  const table = useRef(hostTable);
  useLayoutEffect(() => {
    handler.current = onBinding;
    table.current = hostTable;
  });

  useEffect(() => {
    if (!capturing) return;
    // One binding per capture, whichever report comes first.
    let done = false;
    const take = (binding: HotkeyBinding) => {
      if (done) return;
      done = true;
      handler.current(capturing, { ...binding, scanCode: null });
      setCapturing(null);
    };
    beginHotkeyCapture((press) => take(table.current()[HOOK_FEATURE[press]]));
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.type !== 'keydown' || e.repeat) return;
      if (done) return;
      if (e.code === 'Escape' || e.key === 'Escape') {
        done = true;
        setCapturing(null);
        return;
      }
      const binding = hotkeyFromKeyEvent(e);
      if (binding) take(binding);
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
  /** Ends the capture of `row`, if it still runs, without a change. */
  const stop = (row: HotkeyFeature) => setCapturing((cur) => (cur === row ? null : cur));
  return { capturing, toggle, stop };
}
