// Small inline glyphs of the list pages' buttons; they take the text colour.
const common = {
  viewBox: '0 0 16 16',
  width: 14,
  height: 14,
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.5,
  strokeLinecap: 'round' as const,
  strokeLinejoin: 'round' as const,
  'aria-hidden': true,
};

export function CopyGlyph() {
  return (
    <svg {...common}>
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.6" />
      <path d="M10.5 3.2V3a1.5 1.5 0 0 0-1.5-1.5H3A1.5 1.5 0 0 0 1.5 3v6A1.5 1.5 0 0 0 3 10.5h.2" />
    </svg>
  );
}

export function CheckGlyph() {
  return (
    <svg {...common} stroke="#4ade80" strokeWidth={2}>
      <path d="M3 8.5 6.5 12 13 4.5" />
    </svg>
  );
}

export function PlusGlyph() {
  return (
    <svg {...common} strokeWidth={1.8}>
      <path d="M8 3v10M3 8h10" />
    </svg>
  );
}

export function DownloadGlyph() {
  return (
    <svg {...common}>
      <path d="M8 2.5v7.5M4.8 7 8 10.2 11.2 7M2.5 12.5v.5a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1v-.5" />
    </svg>
  );
}

export function TrashGlyph() {
  return (
    <svg {...common}>
      <path d="M2.5 4.5h11M6.5 4.5V3a1 1 0 0 1 1-1h1a1 1 0 0 1 1 1v1.5M4 4.5l.6 8.6a1 1 0 0 0 1 .9h4.8a1 1 0 0 0 1-.9l.6-8.6" />
    </svg>
  );
}

export function RetryGlyph() {
  return (
    <svg {...common}>
      <path d="M13 8a5 5 0 1 1-1.6-3.7M13 2.5v3h-3" />
    </svg>
  );
}
