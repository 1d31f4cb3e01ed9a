import type { FeatureRow } from './model';

// One track split into the three features by their share of all uses.
export function FeatureSplit({ rows, mounted }: { rows: FeatureRow[]; mounted: boolean }) {
  return (
    <section className="card analytics-section">
      <h2 className="card-title">Feature split</h2>
      <div className="split-track">
        {rows.map((r) => (
          <div
            key={r.key}
            className="split-segment"
            data-key={r.key}
            title={`${r.key} · ${r.label}: ${r.count}`}
            style={{ width: mounted ? `${r.share * 100}%` : 0, background: r.colour }}
          />
        ))}
      </div>
      <ul className="split-legend">
        {rows.map((r) => (
          <li key={r.key}>
            <span className="legend-dot" style={{ background: r.colour }} />
            <span className="mono legend-key">{r.key}</span>
            <span className="muted">{r.label}</span>
            <span className="legend-count">{r.count.toLocaleString()}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
