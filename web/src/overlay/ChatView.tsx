// The conversation: questions as plain text, answers through the shared
// rich renderer. Each message is memoised, so a streamed token renders only
// the answer it extends.
import { memo } from 'react';
import { useStore } from 'zustand';
import { RichAnswer } from '../shared/answer';
import type { OverlayChatMessage } from '../shared/host';
import type { Overlay } from './connect';

const Message = memo(function Message({
  message,
  streaming,
  onCopyCode,
}: {
  message: OverlayChatMessage;
  streaming: boolean;
  onCopyCode: (text: string) => void;
}) {
  const user = message.role === 'user';
  return (
    <div className={`overlay-msg ${user ? 'user' : 'assistant'}`}>
      <div className="overlay-msg-label">{user ? 'You' : 'AI'}</div>
      {user ? (
        <div className="overlay-msg-text overlay-question">{message.content}</div>
      ) : (
        <div className="overlay-msg-text">
          <RichAnswer content={message.content} streaming={streaming} onCopyCode={onCopyCode} />
        </div>
      )}
    </div>
  );
});

export function ChatView({ overlay }: { overlay: Overlay }) {
  const messages = useStore(overlay.store, (s) => s.messages);
  const streaming = useStore(overlay.store, (s) => s.streaming);
  const continuous = useStore(overlay.store, (s) => s.continuous);
  if (messages.length === 0) {
    return (
      <div className="overlay-empty">
        {continuous
          ? 'Continuous chat is on. Hold F9 and ask — context carries over.'
          : 'Hold F9 and ask. Turn on Chat for multi-turn memory.'}
      </div>
    );
  }
  return (
    <>
      {messages.map((m, i) => (
        <Message
          key={i}
          message={m}
          // Only the answer can still be streaming; earlier ones keep their look.
          streaming={streaming && i === messages.length - 1}
          onCopyCode={overlay.copyCode}
        />
      ))}
    </>
  );
}
