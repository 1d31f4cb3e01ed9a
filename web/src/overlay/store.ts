// What the overlay shows: the conversation relayed by the main page, the
// continuous switch, the history list and which view is open. The page owns
// no conversation data; it changes only through the main page's events and
// the local clearing on close. Overlay page event loop.
import { createStore } from 'zustand/vanilla';
import type { AppHotkeys, OverlayChatMessage, SessionSummary } from '../shared/host';
import { defaultHotkeys } from '../shared/hotkeys';

export type { SessionSummary };

export interface OverlayState {
  messages: OverlayChatMessage[];
  continuous: boolean;
  streaming: boolean;
  historyOpen: boolean;
  sessions: SessionSummary[];
  hotkeys: AppHotkeys;
  free: boolean;
}

export interface OverlayActions {
  syncChat(payload: { continuous: boolean; messages: OverlayChatMessage[] }): void;
  appendToken(token: string): void;
  streamEnd(): void;
  setSessions(list: SessionSummary[]): void;
  setHistoryOpen(open: boolean): void;
  setHotkeys(hotkeys: AppHotkeys): void;
  setFree(free: boolean): void;
  setContinuous(on: boolean): void;
  clearChat(): void;
}

export type OverlayStore = ReturnType<typeof createOverlayStore>;

export function initialOverlayState(): OverlayState {
  return {
    messages: [],
    continuous: false,
    streaming: false,
    historyOpen: false,
    sessions: [],
    hotkeys: defaultHotkeys(),
    free: false,
  };
}

export function createOverlayStore() {
  return createStore<OverlayState & OverlayActions>()((set) => ({
    ...initialOverlayState(),
    syncChat: ({ continuous, messages }) =>
      set({ continuous, messages, streaming: true, historyOpen: false }),
    // A token extends the answer being written, or starts one after a question.
    appendToken: (token) =>
      set((s) => {
        const last = s.messages[s.messages.length - 1];
        if (last?.role !== 'assistant') {
          return { messages: [...s.messages, { role: 'assistant', content: token }] };
        }
        return {
          messages: [...s.messages.slice(0, -1), { ...last, content: last.content + token }],
        };
      }),
    streamEnd: () => set({ streaming: false }),
    setSessions: (sessions) => set({ sessions }),
    setHistoryOpen: (historyOpen) => set({ historyOpen }),
    setHotkeys: (hotkeys) => set({ hotkeys }),
    setFree: (free) => set({ free }),
    setContinuous: (continuous) => set({ continuous }),
    clearChat: () => set({ messages: [], streaming: false }),
  }));
}
