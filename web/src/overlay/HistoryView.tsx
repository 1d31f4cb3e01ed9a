// The list of stored conversations; a click reopens one in the chat view.
import { useStore } from 'zustand';
import type { Overlay } from './connect';
import { modelTag, summaryPreview, summaryTime, summaryTitle, turnsTag } from './summary';

export function HistoryView({ overlay }: { overlay: Overlay }) {
  const sessions = useStore(overlay.store, (s) => s.sessions);
  return (
    <div className="overlay-history">
      <div className="overlay-history-title">History</div>
      {sessions.length === 0 ? (
        <div className="overlay-history-empty">No chats yet. Hold F9 and ask.</div>
      ) : (
        <div className="overlay-history-list">
          {sessions.map((s) => {
            const turns = turnsTag(s.turns);
            return (
              <button
                key={s.id}
                type="button"
                className="overlay-history-item"
                onClick={() => overlay.selectSession(s.id)}
              >
                <span className="overlay-history-meta">
                  <span className="overlay-history-time">{summaryTime(s.timestamp)}</span>
                  <span className="overlay-model-tag">{modelTag(s.model)}</span>
                  {turns && <span className="overlay-turns-tag">{turns}</span>}
                </span>
                <span className="overlay-history-item-title">{summaryTitle(s.title)}</span>
                <span className="overlay-history-preview">{summaryPreview(s.preview)}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
