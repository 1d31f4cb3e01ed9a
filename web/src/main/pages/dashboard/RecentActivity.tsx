// The feed of the eight most recent items of any kind; a row opens its page.
import { useMemo } from 'react';
import { ClickableCard } from '../../common/ui/ClickableCard';
import { recentItems, relativeTime, shortened, type FeedKind, type Lists } from './model';

const KINDS: Record<FeedKind, { label: string; colour: string; page: string; tip: string }> = {
  transcription: {
    label: 'F8',
    colour: '#4ade80',
    page: 'transcripts',
    tip: 'Open Transcripts',
  },
  session: { label: 'F9', colour: 'var(--accent)', page: 'history', tip: 'Open Chat History' },
  transform: { label: 'F10', colour: '#a855f7', page: 'transforms', tip: 'Open Transforms' },
};

export interface RecentActivityProps {
  lists: Lists;
  now: number;
  dictationName: string;
  assistantName: string;
  onOpen: (page: string) => void;
}

export function RecentActivity({
  lists,
  now,
  dictationName,
  assistantName,
  onOpen,
}: RecentActivityProps) {
  const items = useMemo(() => recentItems(lists), [lists]);
  return (
    <section className="card feed-card">
      <h2 className="card-title">Recent Activity</h2>
      {items.length === 0 ? (
        <p className="feed-empty muted">
          No activity yet — hold <kbd className="mono">{dictationName}</kbd> or{' '}
          <kbd className="mono">{assistantName}</kbd> to get started.
        </p>
      ) : (
        <div className="feed-rows">
          {items.map((item) => {
            const kind = KINDS[item.kind];
            return (
              <ClickableCard
                key={`${item.kind}:${item.id}`}
                className="feed-row"
                title={kind.tip}
                onActivate={() => onOpen(kind.page)}
              >
                <span className="feed-dot" style={{ background: kind.colour }} />
                <span className="feed-label mono">{kind.label}</span>
                <span className="feed-text">{shortened(item.text)}</span>
                <span className="feed-time muted">{relativeTime(item.timestamp, now)}</span>
              </ClickableCard>
            );
          })}
        </div>
      )}
    </section>
  );
}
