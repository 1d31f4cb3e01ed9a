// One conversation in the list: when, which model, how many turns, the first
// question and the start of the last answer. Opens the session dialog.
import { memo } from 'react';
import type { ChatSession } from '../../engine/session';
import { modelLabel } from '../../engine/providers';
import { stripThinking } from '../../../shared/answer/think';
import { ClickableCard, formatRecordTime } from '../../common/ui';
import { shorten } from '../../common/list';
import { lastAnswerOf, questionOf, turnsOf } from './session';

export const QUESTION_CHARS = 100;
export const PREVIEW_CHARS = 120;

export const SessionCard = memo(function SessionCard({
  session,
  onOpen,
}: {
  session: ChatSession;
  onOpen: (s: ChatSession) => void;
}) {
  const turns = turnsOf(session);
  return (
    <ClickableCard
      className="record-card selectable"
      ignoreWhileSelecting
      onActivate={() => onOpen(session)}
    >
      <div className="record-meta">
        <span>{formatRecordTime(session.timestamp)}</span>
        <span className="model-tag">{modelLabel(session.model)}</span>
        {turns > 1 && <span className="plain-tag">{turns} turns</span>}
        {session.continuous && <span className="plain-tag">chat</span>}
      </div>
      <div className="session-question">{shorten(questionOf(session), QUESTION_CHARS)}</div>
      <div className="session-preview">
        {shorten(stripThinking(lastAnswerOf(session)), PREVIEW_CHARS)}
      </div>
    </ClickableCard>
  );
});
