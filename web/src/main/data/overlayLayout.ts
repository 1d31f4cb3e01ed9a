// The assistant overlay's place on screen: the settings handed to the host,
// and the bounds the host reports back while the user moves a free overlay.
import * as host from '../../shared/host';
import { usePageState } from './pageState';
import { saveSettings } from './persistence';
import type { Settings } from './settings';

export function applyOverlayLayout(settings: Settings): Promise<null> {
  return host.setOverlayLayout({
    position: settings.f9OverlayPosition,
    free: settings.f9OverlayFreePosition,
    x: settings.f9OverlayFreeX,
    y: settings.f9OverlayFreeY,
    width: settings.f9OverlayFreeWidth,
    height: settings.f9OverlayFreeHeight,
  });
}

// Keeps the free overlay bounds the host reports; the settings are saved
// 400 ms after the last report. Returns the function that stops listening.
export function listenForFreeBounds(delayMs = 400): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const unlisten = host.listen('overlay-free-bounds-changed', (b) => {
    const state = usePageState.getState();
    if (!state.settings.f9OverlayFreePosition) return;
    state.setSettings({
      f9OverlayFreeX: b.x,
      f9OverlayFreeY: b.y,
      f9OverlayFreeWidth: b.width,
      f9OverlayFreeHeight: b.height,
    });
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      if (!stopped) void saveSettings(usePageState.getState().settings);
    }, delayMs);
  });
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    void unlisten.then((f) => f());
  };
}
