// The base URL of the user's own OpenAI-compatible server, as entered on the
// Models page: what is accepted, and its normal form (the path kept, trailing
// slashes dropped). Plain http is accepted only for this computer and private
// networks, where a key in clear stays off the internet; anything else must be
// https. The origin is what the pages' policy admits (the host checks it
// again), so it must be expressible there: no IPv6 literals, no user part.
// Pure functions.

export type BaseUrlCheck =
  | {
      ok: true;
      /** Origin and path, no trailing slash: requests go to base + "/models" etc. */
      base: string;
      origin: string;
      /** Plain http (a private address): the page shows a notice. */
      insecure: boolean;
    }
  | { ok: false; error: string };

export const HTTP_NOTICE =
  'Plain http:// — the key and your audio travel unencrypted on this network.';

function ipv4(host: string): number[] | null {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p))) return null;
  const n = parts.map(Number);
  return n.every((x) => x <= 255) ? n : null;
}

/**
 * This computer or a private network: localhost (and names under it), names
 * ending in ".local", 127/8, 10/8, 172.16/12, 192.168/16 and link-local 169.254/16.
 */
export function isPrivateHost(host: string): boolean {
  const h = host.toLowerCase().replace(/\.$/, '');
  if (h === 'localhost' || h.endsWith('.localhost') || h.endsWith('.local')) return true;
  const ip = ipv4(h);
  if (!ip) return false;
  const [a, b] = ip as [number, number, number, number];
  return (
    a === 127 ||
    a === 10 ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168) ||
    (a === 169 && b === 254)
  );
}

export function checkBaseUrl(text: string): BaseUrlCheck {
  const raw = text.trim();
  if (raw === '') return { ok: false, error: 'Enter the server’s base URL' };
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return { ok: false, error: 'Not a web address — e.g. http://localhost:8000/v1' };
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:')
    return {
      ok: false,
      error: 'The address must start with https:// (or http:// on a private network)',
    };
  if (url.username !== '' || url.password !== '')
    return {
      ok: false,
      error: 'No user name or password in the address — put the key in its field',
    };
  if (url.search !== '' || url.hash !== '' || /[?#]/.test(raw))
    return { ok: false, error: 'No ? or # part in the base URL' };
  if (url.hostname.startsWith('['))
    return {
      ok: false,
      error: 'IPv6 addresses are not supported — use a host name such as localhost',
    };
  const insecure = url.protocol === 'http:';
  if (insecure && !isPrivateHost(url.hostname))
    return {
      ok: false,
      error: 'http:// only for this computer or a private network — use https://',
    };
  const path = url.pathname.replace(/\/+$/, '');
  return { ok: true, base: url.origin + path, origin: url.origin, insecure };
}

/** The base URL of the settings when it is acceptable, else "". */
export function customBase(settings: { customBaseUrl?: unknown }): string {
  if (typeof settings.customBaseUrl !== 'string') return '';
  const c = checkBaseUrl(settings.customBaseUrl);
  return c.ok ? c.base : '';
}

/** The origin the pages must admit for the settings ("" when none). */
export function customOrigin(settings: { customBaseUrl?: unknown }): string {
  if (typeof settings.customBaseUrl !== 'string') return '';
  const c = checkBaseUrl(settings.customBaseUrl);
  return c.ok ? c.origin : '';
}
