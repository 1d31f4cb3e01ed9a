// Every request to the user's own OpenAI-compatible server goes through here.
// In the app the request is made by a hidden frame of the main page whose
// content security policy, set by the host, admits that server's origin and
// nothing else: the policy of a loaded page cannot change, but the frame is
// loaded again whenever the origin does, so a new address works at once and
// the old one is refused. The main page's own policy never admits it. A
// request for any other origin is refused before it leaves, and an answer
// that came through a redirect to another origin is refused too (the frame's
// policy already stops the redirected request itself), so the custom key is
// never sent anywhere else. Outside the app (page tests, the development
// server) the page's own fetch is used with the same checks.
// Main page event loop.
import * as host from '../../../shared/host';

export const CONNECTOR_PATH = '/custom-connector.html';

export class CustomServerRefusal extends Error {}

type Fetch = typeof fetch;

let admitted = '';
let connector: Promise<Fetch> | null = null;
let frame: HTMLIFrameElement | null = null;

function inApp(): boolean {
  return globalThis.location?.protocol === 'corvane:' && typeof document !== 'undefined';
}

function loadFrame(origin: string): Promise<Fetch> {
  frame?.remove();
  frame = null;
  if (!inApp()) return Promise.resolve(globalThis.fetch.bind(globalThis));
  const f = document.createElement('iframe');
  f.hidden = true;
  f.setAttribute('aria-hidden', 'true');
  f.tabIndex = -1;
  frame = f;
  return new Promise<Fetch>((resolve, reject) => {
    f.addEventListener(
      'load',
      () => {
        const win = f.contentWindow as (Window & { fetch: Fetch }) | null;
        // Looked up at each call: the frame's own fetch, whatever wraps it.
        if (win) resolve((url, init) => win.fetch(url, init));
        else reject(new Error('The custom server connection could not be prepared'));
      },
      { once: true },
    );
    // The address names the origin so a new policy is never taken from a cache.
    f.src = `${CONNECTOR_PATH}?origin=${encodeURIComponent(origin)}`;
    document.body.appendChild(f);
  });
}

/**
 * Makes `origin` ("" for none) the one origin custom requests may reach: the
 * host admits it in the connector's policy, then the connector is loaded
 * again. Requests still running on the previous connector end.
 */
export async function admitCustomOrigin(origin: string): Promise<void> {
  if (origin === admitted && (connector || origin === '')) return;
  admitted = origin;
  if (origin === '') {
    // Nothing to reach: no frame at all, and the host's policy admits nothing.
    frame?.remove();
    frame = null;
    connector = null;
    if (inApp()) await host.setCustomApiOrigin('');
    return;
  }
  // Taken at once, so a request made meanwhile waits for this connector.
  const next = (async () => {
    if (inApp()) await host.setCustomApiOrigin(origin);
    return loadFrame(origin);
  })();
  connector = next;
  try {
    await next;
  } catch (e) {
    if (connector === next) {
      admitted = '';
      connector = null;
    }
    throw e;
  }
}

/** The origin custom requests may reach now ("" when none). */
export function admittedCustomOrigin(): string {
  return admitted;
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

/** fetch for the custom server: refused for any origin but the admitted one. */
export async function customFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const origin = originOf(url);
  if (admitted === '' || origin !== admitted || !connector)
    throw new CustomServerRefusal(
      `Refused to send a request to ${origin || url}: not the custom server`,
    );
  const send = await connector;
  const res = await send(url, {
    ...init,
    credentials: 'omit',
    referrerPolicy: 'no-referrer',
  });
  if (res.redirected && originOf(res.url) !== admitted) {
    void res.body?.cancel().catch(() => undefined);
    throw new CustomServerRefusal(
      `The custom server redirected to another origin (${originOf(res.url)}): refused`,
    );
  }
  return res;
}

/** Headers for the custom server: the key as a Bearer token only when one is set. */
export function customHeaders(key: string, extra: Record<string, string> = {}) {
  return key.trim() === '' ? { ...extra } : { ...extra, Authorization: `Bearer ${key.trim()}` };
}

/** Forgets the admitted origin (tests). */
export function resetConnector(): void {
  frame?.remove();
  frame = null;
  admitted = '';
  connector = null;
}
