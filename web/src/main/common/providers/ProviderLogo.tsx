// Small marks for the four providers, drawn for this program: a rounded tile
// in the provider's colour with a simple glyph. Not the providers' artwork.
import type { ProviderId } from './providers';

const TILE: Record<ProviderId, { fill: string; glyph: React.ReactNode }> = {
  groq: {
    fill: '#f55036',
    glyph: (
      <path
        d="M15 9.5a4.5 4.5 0 1 0 0 5h-3"
        fill="none"
        stroke="#fff"
        strokeWidth="2.2"
        strokeLinecap="round"
      />
    ),
  },
  openai: {
    fill: '#10a37f',
    glyph: (
      <g fill="none" stroke="#fff" strokeWidth="1.8">
        <circle cx="12" cy="12" r="4.6" />
        <path d="M12 5.5v3M12 15.5v3M5.5 12h3M15.5 12h3" strokeLinecap="round" />
      </g>
    ),
  },
  gemini: {
    fill: '#3b6fe0',
    glyph: (
      <path
        d="M12 5c.6 3.6 3.4 6.4 7 7-3.6.6-6.4 3.4-7 7-.6-3.6-3.4-6.4-7-7 3.6-.6 6.4-3.4 7-7z"
        fill="#fff"
      />
    ),
  },
  openrouter: {
    fill: '#6b5cf0',
    glyph: (
      <g fill="none" stroke="#fff" strokeWidth="1.9" strokeLinecap="round">
        <path d="M6 12h4l4-4h4M10 12l4 4h4" />
        <circle cx="6" cy="12" r="1.2" fill="#fff" />
      </g>
    ),
  },
  custom: {
    fill: '#475569',
    glyph: (
      <g fill="none" stroke="#fff" strokeWidth="1.8" strokeLinejoin="round">
        <rect x="6" y="6.5" width="12" height="4.5" rx="1.2" />
        <rect x="6" y="13" width="12" height="4.5" rx="1.2" />
        <path d="M9 8.75h.01M9 15.25h.01" strokeLinecap="round" strokeWidth="2.2" />
      </g>
    ),
  },
};

export function ProviderLogo({
  provider,
  size = 20,
  title,
}: {
  provider: ProviderId;
  size?: number;
  title?: string;
}) {
  const { fill, glyph } = TILE[provider];
  return (
    <svg
      className="provider-logo"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      role={title ? 'img' : undefined}
      aria-hidden={title ? undefined : true}
      aria-label={title}
    >
      {title && <title>{title}</title>}
      <rect width="24" height="24" rx="6" fill={fill} />
      {glyph}
    </svg>
  );
}
