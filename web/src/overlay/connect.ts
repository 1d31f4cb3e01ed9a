// Joins the overlay page to the host: the relayed conversation and lists,
// the user's requests sent back as events, the hotkeys kept from the page
// while it has the keyboard focus, copy, focus and free mode. Set up once at
// load; lives as long as the overlay window. Overlay page event loop.
import * as host from '../shared/host';
import { stripThinking } from '../shared/answer/think';
import { normaliseHotkeys } from '../shared/hotkeys';
import { installHotkeyKeys } from '../shared/hotkeyKeys';
import { FreeWindow } from './freeWindow';
import { createOverlayStore, type OverlayStore } from './store';

export interface Overlay {
  store: OverlayStore;
  free: FreeWindow;
  close(): void;
  toggleHistory(): void;
  toggleContinuous(): void;
  selectSession(id: string): void;
  copyCode(text: string): void;
  stop(): void;
}

// The overlay's requests to the main page; a failure to send is nobody's
// business here.
function send<E extends host.PageEventFrom<'overlay'>>(
  event: E,
  payload?: host.PageEvents[E],
): void {
  host.emitEvent(event, payload).catch(() => undefined);
}

// Host clipboard first, then the web view's own; both failing is silent.
async function copyText(text: string): Promise<void> {
  try {
    await host.clipboardWriteText(text);
  } catch {
    await navigator.clipboard?.writeText(text).catch(() => undefined);
  }
}

function focusWindow(): void {
  host.windowSetFocus().catch(() => undefined);
}

export function connectOverlay(target: Window = window): Overlay {
  const store = createOverlayStore();
  const free = new FreeWindow();
  const stops: Array<() => void> = [];
  const s = () => store.getState();

  const on = <E extends keyof host.HostEvents>(event: E, cb: (p: host.HostEvents[E]) => void) => {
    const pending = host.listen(event, cb);
    stops.push(() => void pending.then((f) => f()));
  };
  const onPage = <E extends host.PageEventName>(event: E, cb: (p: host.PageEvents[E]) => void) => {
    const pending = host.listenPageEvent(event, cb);
    stops.push(() => void pending.then((f) => f()));
  };

  // The message area scrolls to its end once the new token is laid out.
  let scrollFrame: number | null = null;
  const scrollToEnd = () => {
    if (scrollFrame !== null) return;
    scrollFrame = requestAnimationFrame(() => {
      scrollFrame = null;
      const body = target.document.querySelector('.overlay-body');
      if (body) body.scrollTop = body.scrollHeight;
    });
  };

  on('sync-chat', (p) => s().syncChat(p));
  on('append-token', (token) => {
    s().appendToken(token);
    scrollToEnd();
  });
  on('stream-end', () => s().streamEnd());
  on('overlay-drag-enabled', (on) => {
    s().setFree(on);
    free.setFree(on);
  });
  onPage('overlay-sessions', (list) => {
    if (Array.isArray(list)) s().setSessions(list);
  });
  onPage('overlay-close-history', () => s().setHistoryOpen(false));
  onPage('hotkeys-changed', (hotkeys) => s().setHotkeys(normaliseHotkeys(hotkeys)));

  const close = () => {
    if (s().historyOpen) {
      s().setHistoryOpen(false);
      send('f9-new-chat');
    } else if (s().continuous) {
      s().clearChat();
      send('f9-new-chat');
    }
    host.hideOverlay().catch((e) => console.error('hide_overlay failed:', e));
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.code === 'KeyC' && (event.ctrlKey || event.metaKey) && !event.altKey) {
      const selected = target.getSelection()?.toString().trim() ?? '';
      const lastAnswer = [...s().messages].reverse().find((m) => m.role === 'assistant');
      const text = selected || (lastAnswer ? stripThinking(lastAnswer.content) : '');
      if (!text) return;
      event.preventDefault();
      void copyText(text);
    }
  };

  // Registered first, so a hotkey is handled before anything else. The
  // host's keyboard hook sees the key whichever window has the focus and
  // tells the main page; here it only stays out of the page, and the askAi
  // press returns to the chat view. The overlay sends no hotkey events: the
  // host takes them from its hook alone.
  stops.push(
    installHotkeyKeys(target, () => s().hotkeys, {
      askAi: { press: () => s().setHistoryOpen(false), release: () => undefined },
    }),
  );
  target.addEventListener('keydown', onKeyDown);
  const onMouseDown = () => focusWindow();
  target.addEventListener('mousedown', onMouseDown, true);
  const onContextMenu = (e: Event) => e.preventDefault();
  target.addEventListener('contextmenu', onContextMenu);
  stops.push(() => {
    target.removeEventListener('keydown', onKeyDown);
    target.removeEventListener('mousedown', onMouseDown, true);
    target.removeEventListener('contextmenu', onContextMenu);
    free.setFree(false);
  });

  send('overlay-request-sessions');
  host
    .isOverlayFree()
    .then((on) => {
      s().setFree(on);
      free.setFree(on);
    })
    .catch((e) => console.error('is_overlay_free failed:', e));

  return {
    store,
    free,
    close,
    toggleHistory() {
      const open = !s().historyOpen;
      s().setHistoryOpen(open);
      if (open) send('overlay-request-sessions');
    },
    toggleContinuous() {
      const on = !s().continuous;
      s().setContinuous(on);
      send('f9-continuous-changed', on);
    },
    selectSession(id) {
      s().setHistoryOpen(false);
      send('overlay-select-session', id);
    },
    copyCode(text) {
      void copyText(text).then(focusWindow);
    },
    stop: () => stops.forEach((f) => f()),
  };
}
