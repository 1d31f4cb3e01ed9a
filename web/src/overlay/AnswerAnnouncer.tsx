// What a screen reader hears of the conversation: not every streamed token,
// only the finished answer, once per "stream-end" (a polite live region that
// stays in the page, so each new text is announced).
import { useEffect, useState } from 'react';
import { stripThinking } from '../shared/answer';
import type { Overlay } from './connect';

export const ANSWER_READY = 'Answer ready:';

/** The announcement of a finished answer, or null when there is nothing to say. */
export function answerAnnouncement(
  messages: readonly { role: string; content: string }[],
): string | null {
  const last = messages[messages.length - 1];
  if (!last || last.role !== 'assistant') return null;
  const text = stripThinking(last.content).trim();
  return text === '' ? null : `${ANSWER_READY} ${text}`;
}

export function AnswerAnnouncer({ overlay }: { overlay: Overlay }) {
  const [text, setText] = useState('');
  useEffect(
    () =>
      overlay.store.subscribe((now, before) => {
        if (before.streaming && !now.streaming) setText(answerAnnouncement(now.messages) ?? '');
        else if (now.streaming && !before.streaming) setText('');
      }),
    [overlay.store],
  );
  return (
    <div
      className="visually-hidden"
      aria-live="polite"
      aria-atomic="true"
      data-testid="answer-announcement"
    >
      {text}
    </div>
  );
}
