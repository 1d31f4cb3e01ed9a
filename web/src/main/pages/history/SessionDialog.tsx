// The whole conversation: questions as typed, answers through the history
// rendering (reasoning removed, math typeset). Escape closes it.
import type { ChatSession } from '../../engine/session';
import { modelLabel } from '../../engine/providers';
import { HistoryAnswer } from '../../../shared/answer/HistoryAnswer';
import { Dialog, formatRecordTime } from '../../common/ui';
import { turnsOf } from './session';

export function SessionDialog({ session, onClose }: { session: ChatSession; onClose: () => void }) {
  const turns = turnsOf(session);
  const meta =
    `${formatRecordTime(session.timestamp)} · ${modelLabel(session.model)}` +
    (turns > 1 ? ` · ${turns} turns` : '');
  return (
    <Dialog title="AI Session" meta={meta} wide onClose={onClose}>
      <div className="thread">
        {session.messages.map((m) => (
          <div key={m.id} className="thread-block">
            <div className="section-label">{m.role === 'user' ? 'You' : 'AI'}</div>
            {m.role === 'user' ? (
              <div className="thread-question">{m.content}</div>
            ) : (
              <div className="thread-answer">
                <HistoryAnswer content={m.content} />
              </div>
            )}
          </div>
        ))}
      </div>
    </Dialog>
  );
}
