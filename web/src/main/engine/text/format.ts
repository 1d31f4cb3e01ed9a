// Display texts of the models page: prices, context sizes and catalog age.

/** Price in US dollars per million tokens. */
export function formatPrice(v: number | null | undefined): string {
  if (typeof v !== 'number' || !Number.isFinite(v)) return 'price n/a';
  if (v === 0) return 'FREE';
  if (v < 1) return `$${v.toFixed(2)}/1M`;
  return `$${v.toFixed(1)}/1M`;
}

export function formatContext(n: number | null | undefined): string {
  if (typeof n !== 'number' || !(n > 0)) return '';
  if (n >= 1_000_000) {
    const m = n / 1_000_000;
    return `${Number.isInteger(m) ? String(m) : m.toFixed(1)}M`;
  }
  return `${Math.round(n / 1_000)}K`;
}

export function formatAge(updatedAt: number, now: number): string {
  const minutes = Math.max(0, Math.round((now - updatedAt) / 60_000));
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 48) return `${hours}h ago`;
  return `${Math.round(hours / 24)}d ago`;
}
