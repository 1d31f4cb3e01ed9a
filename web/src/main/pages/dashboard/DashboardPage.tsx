// The Dashboard: a greeting, four stat cards, the seven-day activity strip
// and the feed of recent items. Reads PageState only; its links set the
// current page.
import { useDeferredValue, useEffect, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { hotkeyDisplayName } from '../../../shared/hotkeys';
import { ClickableCard } from '../../common/ui/ClickableCard';
import { PageHeader } from '../../common/ui/PageHeader';
import { usePageState } from '../../data/pageState';
import { ActivityStrip } from './ActivityStrip';
import { greeting, weekCounts, type Lists } from './model';
import { RecentActivity } from './RecentActivity';
import './dashboard.css';

export const DASHBOARD_COLOURS = { f8: '#4ade80', f9: 'var(--accent)', f10: '#a855f7' } as const;
// A badge's text in a lighter tint of its colour where the colour itself
// falls short of 4.5:1 on the card; the border keeps the colour.
const BADGE_TEXT: Record<string, string> = { [DASHBOARD_COLOURS.f10]: '#c084fc' };

export function DashboardPage() {
  // The counts go over every record: a new one (a dictation just finished)
  // is counted in a render of its own, after the flow that stored it.
  const lists: Lists = useDeferredValue(
    usePageState(
      useShallow((s) => ({
        transcriptions: s.transcriptions,
        aiSessions: s.aiSessions,
        transforms: s.transforms,
      })),
    ),
  );
  const settings = usePageState((s) => s.settings);
  const setCurrentPage = usePageState((s) => s.setCurrentPage);
  // The strip's today is the day the page opened.
  const [openedAt] = useState(() => Date.now());
  // Cards and relative times are computed when a list or the settings change,
  // not refreshed by a timer.
  const [now, setNow] = useState(() => Date.now());
  useEffect(
    () =>
      usePageState.subscribe((s, prev) => {
        if (
          s.transcriptions !== prev.transcriptions ||
          s.aiSessions !== prev.aiSessions ||
          s.transforms !== prev.transforms ||
          s.settings !== prev.settings
        )
          setNow(Date.now());
      }),
    [],
  );
  const counts = useMemo(() => weekCounts(lists, now), [lists, now]);
  const names = useMemo(
    () => ({
      dictation: hotkeyDisplayName(settings.hotkeys.transcribe),
      assistant: hotkeyDisplayName(settings.hotkeys.askAi),
      transform: hotkeyDisplayName(settings.hotkeys.transform),
    }),
    [settings.hotkeys],
  );

  const cards = [
    {
      value: counts.transcriptions,
      label: 'Transcriptions this week',
      badge: names.dictation,
      colour: DASHBOARD_COLOURS.f8,
      page: 'transcripts',
      tip: 'Open Transcripts',
    },
    {
      value: counts.aiQueries,
      label: 'AI queries this week',
      badge: names.assistant,
      colour: DASHBOARD_COLOURS.f9,
      page: 'history',
      tip: 'Open Chat History',
    },
    {
      value: counts.transforms,
      label: 'Transforms this week',
      badge: names.transform,
      colour: DASHBOARD_COLOURS.f10,
      page: 'transforms',
      tip: 'Open Transforms',
    },
  ];

  return (
    <div className="page dashboard">
      <PageHeader title="Dashboard" subtitle={greeting(settings.name, settings.nickname)} />
      <div className="stat-grid">
        {cards.map((c) => (
          <ClickableCard
            key={c.page}
            className="card stat-card"
            title={c.tip}
            onActivate={() => setCurrentPage(c.page)}
          >
            <StatBody {...c} />
          </ClickableCard>
        ))}
        <div className="card stat-card">
          <StatBody value={counts.total} label="Total items" badge="All" colour="var(--muted)" />
        </div>
      </div>
      <ActivityStrip lists={lists} today={openedAt} />
      <RecentActivity
        lists={lists}
        now={now}
        dictationName={names.dictation}
        assistantName={names.assistant}
        onOpen={setCurrentPage}
      />
    </div>
  );
}

function StatBody(props: { value: number; label: string; badge: string; colour: string }) {
  return (
    <>
      <span
        className="stat-badge mono"
        style={{ color: BADGE_TEXT[props.colour] ?? props.colour, borderColor: props.colour }}
      >
        {props.badge}
      </span>
      <div className="stat-value">{props.value.toLocaleString()}</div>
      <div className="stat-label">{props.label}</div>
    </>
  );
}
