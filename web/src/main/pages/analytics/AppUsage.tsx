// Use per application, highest first; a row expands to its count and share.
// At most one row is expanded.
import { useState } from 'react';
import { ClickableCard } from '../../common/ui/ClickableCard';
import type { AppRow } from './model';

export function AppUsage({ rows, mounted }: { rows: AppRow[]; mounted: boolean }) {
  const [expanded, setExpanded] = useState<string | null>(null);
  return (
    <section className="card analytics-section">
      <h2 className="card-title">Per-app usage</h2>
      <div className="app-rows">
        {rows.map((r) => {
          const open = expanded === r.id;
          return (
            <ClickableCard
              key={r.id}
              className={open ? 'app-row open' : 'app-row'}
              title={`${r.label} — click for details`}
              aria-expanded={open}
              ignoreWhileSelecting
              onActivate={() => setExpanded(open ? null : r.id)}
            >
              <img className="app-icon" src={r.icon} alt="" />
              <div className="app-main">
                <div className="app-line">
                  <span className="app-label">{r.label}</span>
                  {open && (
                    <span className="app-detail muted">
                      {r.count.toLocaleString()} · {r.percent}%
                    </span>
                  )}
                </div>
                <div className="app-track">
                  <div
                    className="app-fill"
                    style={{ width: mounted ? `${r.share * 100}%` : 0, background: r.colour }}
                  />
                </div>
              </div>
            </ClickableCard>
          );
        })}
      </div>
    </section>
  );
}
