import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { RichAnswer } from '../shared/answer';
import { listen, type OverlayChatMessage } from '../shared/host';
import './overlay.css';

// Stand-in overlay: shows the relayed conversation, answers through the
// shared answer renderer.
function Overlay() {
  const [messages, setMessages] = useState<OverlayChatMessage[]>([]);
  const [streaming, setStreaming] = useState(false);

  useEffect(() => {
    const stops = [
      listen('sync-chat', (p) => {
        setMessages(p.messages);
        setStreaming(true);
      }),
      listen('append-token', (token) =>
        setMessages((prev) => {
          const last = prev[prev.length - 1];
          if (!last || last.role !== 'assistant')
            return [...prev, { role: 'assistant', content: token }];
          return [...prev.slice(0, -1), { ...last, content: last.content + token }];
        }),
      ),
      listen('stream-end', () => setStreaming(false)),
    ];
    return () => stops.forEach((s) => s.then((f) => f()));
  }, []);

  return (
    <div className="overlay" data-streaming={streaming}>
      {messages.map((m, i) => (
        <div key={i} className={`msg ${m.role}`}>
          <div className="label">{m.role === 'user' ? 'You' : 'AI'}</div>
          {m.role === 'user' ? (
            <div className="text">{m.content}</div>
          ) : (
            <div className="text">
              <RichAnswer content={m.content} streaming={streaming} />
            </div>
          )}
        </div>
      ))}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Overlay />
  </StrictMode>,
);
