// The seven-day activity strip. Its days are fixed by `today` (the day the
// page opened); the counts follow the lists.
import { useMemo } from 'react';
import { dayCountText, intensityLevel, usesText, weekDays, weekUses, type Lists } from './model';

const rangeFormat = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });
const weekdayFormat = new Intl.DateTimeFormat(undefined, { weekday: 'short' });
const fullFormat = new Intl.DateTimeFormat(undefined, {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  year: 'numeric',
});

export function ActivityStrip({ lists, today }: { lists: Lists; today: number }) {
  const days = useMemo(() => weekDays(today), [today]);
  const counts = useMemo(() => weekUses(lists, days), [lists, days]);
  const total = counts.reduce((a, b) => a + b, 0);
  const range = `${rangeFormat.format(days[0])} – ${rangeFormat.format(days[6])}`;

  return (
    <section className="card strip-card" aria-label="Activity">
      <header className="strip-header">
        <div>
          <span className="strip-total">{usesText(total)}</span>{' '}
          <span className="muted">this week · {range}</span>
        </div>
        <div className="strip-legend muted" aria-hidden="true">
          Less
          {[0, 1, 2, 3, 4].map((level) => (
            <span key={level} className={`strip-cell-mini level-${level}`} />
          ))}
          More
        </div>
      </header>
      <div className="strip-days" role="list" aria-label="Last 7 days usage">
        {days.map((day, i) => {
          const text = dayCountText(counts[i]);
          const isToday = i === 6;
          return (
            <div
              key={day.getTime()}
              className="strip-day"
              role="listitem"
              aria-label={`${fullFormat.format(day)}: ${text}`}
            >
              <div
                className={`strip-cell level-${intensityLevel(counts[i])}${isToday ? ' today' : ''}`}
              />
              <div className="strip-weekday">{weekdayFormat.format(day)}</div>
              <div className="strip-date">{day.getDate()}</div>
              <div className="strip-count muted">{text}</div>
            </div>
          );
        })}
      </div>
      <footer className="strip-hint muted">
        F8 dictations · F9 AI queries · F10 transforms · Daily intensity scales with count
      </footer>
    </section>
  );
}
