// What the chat history shows of a session, derived from its messages.
import type { ChatSession } from '../../engine/session';

/** The first question, or "". */
export function questionOf(s: ChatSession): string {
  return s.messages.find((m) => m.role === 'user')?.content ?? '';
}

/** The last answer as stored (reasoning included), or "". */
export function lastAnswerOf(s: ChatSession): string {
  for (let i = s.messages.length - 1; i >= 0; i--)
    if (s.messages[i].role === 'assistant') return s.messages[i].content;
  return '';
}

/** The number of questions asked. */
export function turnsOf(s: ChatSession): number {
  return s.messages.reduce((n, m) => (m.role === 'user' ? n + 1 : n), 0);
}
