// The Analytics page: usage per feature and per application over the whole
// history, and a plain-text summary to copy. Reads PageState only; the whole
// page allows text selection.
import { useEffect, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { PageHeader } from '../../common/ui/PageHeader';
import { usePageState } from '../../data/pageState';
import { AppUsage } from './AppUsage';
import { ExportSection } from './ExportSection';
import { FeatureSplit } from './FeatureSplit';
import { computeAnalytics, summaryText } from './model';
import './analytics.css';

export function AnalyticsPage() {
  const lists = usePageState(
    useShallow((s) => ({
      transcriptions: s.transcriptions,
      aiSessions: s.aiSessions,
      transforms: s.transforms,
    })),
  );
  const [today] = useState(() => Date.now());
  const data = useMemo(() => computeAnalytics(lists, today), [lists, today]);
  const summary = useMemo(() => summaryText(data, today), [data, today]);
  // Bars render at zero width first and grow into place on the next frame.
  const [mounted, setMounted] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setMounted(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const top = data.apps[0];

  return (
    <div className="page analytics selectable">
      <PageHeader title="Analytics" subtitle="Usage across dictation, chat, and transforms" />
      <div className="analytics-stats">
        <div className="card">
          <div className="stat-caption">Total uses</div>
          <div className="analytics-value">{data.total.toLocaleString()}</div>
          <div className="stat-sub muted">
            {data.dictations} F8 · {data.chats} F9 · {data.transforms} F10
          </div>
        </div>
        <div className="card">
          <div className="stat-caption">Top app</div>
          <div className="analytics-value top-app">
            {top ? (
              <>
                <img className="app-icon" src={top.icon} alt="" />
                <span className="top-app-label" title={top.label}>
                  {top.label}
                </span>
              </>
            ) : (
              '—'
            )}
          </div>
          <div className="stat-sub muted">
            {top ? `${top.count} uses` : 'Use Corvane to see it here'}
          </div>
        </div>
      </div>
      {data.total === 0 ? (
        <div className="analytics-empty">
          <div className="analytics-empty-title">Nothing to chart yet</div>
          <p className="muted">
            Dictate with F8, chat with F9, or transform a selection with F10 — your activity will
            show up here.
          </p>
        </div>
      ) : (
        <>
          <FeatureSplit rows={data.features} mounted={mounted} />
          <AppUsage rows={data.apps} mounted={mounted} />
          <ExportSection summary={summary} />
        </>
      )}
    </div>
  );
}
