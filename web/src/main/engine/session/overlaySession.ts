// What the main page tells the overlay about Assistant conversations: the
// conversation shown, which stored session a question continues, new chat,
// and the summaries of the overlay's history view. Main page event loop;
// every call to the host here is fire and forget unless its caller waits.
import * as host from '../../../shared/host';
import { stripThinking } from '../../../shared/answer/think';
import type { ChatMessage, ChatSession } from './chatSession';
import { usePageState } from '../../data/pageState';

export const RESUME_WINDOW_MS = 30 * 60 * 1000;
export const SUMMARY_LIMIT = 80;

export type SessionSummary = host.SessionSummary;

export function sessionSummary(session: ChatSession): SessionSummary {
  const { messages } = session;
  const firstUser = messages.find((m) => m.role === 'user');
  const lastAnswer = [...messages].reverse().find((m) => m.role === 'assistant');
  return {
    id: session.id,
    timestamp: session.timestamp,
    model: session.model,
    title: firstUser?.content ?? '',
    preview: lastAnswer ? stripThinking(lastAnswer.content) : '',
    turns: messages.filter((m) => m.role === 'user').length,
  };
}

// The session continuous chat continues: the active one while it exists
// (whatever its age), else the latest one when it is recent enough.
export function resumableSession(
  sessions: readonly ChatSession[],
  activeChatId: string | null,
  now: number = Date.now(),
): ChatSession | null {
  if (activeChatId) return sessions.find((s) => s.id === activeChatId) ?? null;
  const latest = sessions[0];
  return latest && now - latest.timestamp <= RESUME_WINDOW_MS ? latest : null;
}

// Answers go to the overlay without their reasoning; ids and times stay here.
export function syncOverlayChat(
  continuous: boolean,
  messages: readonly Pick<ChatMessage, 'role' | 'content'>[],
): Promise<null> {
  return host.overlaySyncChat(
    continuous,
    messages.map((m) => ({
      role: m.role,
      content: m.role === 'assistant' ? stripThinking(m.content) : m.content,
    })),
  );
}

export function emitCloseHistory(): Promise<null> {
  return host.emitTo('overlay', 'overlay-close-history');
}

export function startNewChat(): void {
  const state = usePageState.getState();
  state.setActiveChatId(null);
  state.setF9SkipResume(true);
  syncOverlayChat(state.settings.f9ContinuousChat, []).catch((e) =>
    console.error('F9 new chat sync failed:', e),
  );
}

export function sendSessionSummaries(): void {
  const list = usePageState.getState().aiSessions.slice(0, SUMMARY_LIMIT).map(sessionSummary);
  host.emitTo('overlay', 'overlay-sessions', list).catch(() => undefined);
}
