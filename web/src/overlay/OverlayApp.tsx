// The overlay panel: header over the chat or history view, and the resize
// zones in free mode. The root stays thin; state lives in the overlay store.
import { useStore } from 'zustand';
import { AnswerAnnouncer } from './AnswerAnnouncer';
import type { Overlay } from './connect';
import { ChatView } from './ChatView';
import { Header } from './Header';
import { HistoryView } from './HistoryView';
import { ResizeZones } from './ResizeZones';

export function OverlayApp({ overlay }: { overlay: Overlay }) {
  const free = useStore(overlay.store, (s) => s.free);
  const historyOpen = useStore(overlay.store, (s) => s.historyOpen);
  const streaming = useStore(overlay.store, (s) => s.streaming);
  return (
    <main className="overlay-panel" data-free={free}>
      <h1 className="visually-hidden">Corvane Overlay</h1>
      <Header overlay={overlay} />
      <div className="overlay-body" aria-busy={streaming && !historyOpen}>
        {historyOpen ? <HistoryView overlay={overlay} /> : <ChatView overlay={overlay} />}
      </div>
      <AnswerAnnouncer overlay={overlay} />
      {free && <ResizeZones free={overlay.free} />}
    </main>
  );
}
