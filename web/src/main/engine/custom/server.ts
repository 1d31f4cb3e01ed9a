// What the Models page asks the custom server: its model list (GET
// {base}/models, OpenAI's list format), read both to test an address and key
// ("Connect") and to offer the names it serves ("List models"). Outcomes are
// values with the message the page shows; nothing throws. Main page event loop.
import { customFetch, customHeaders, CustomServerRefusal } from './connector';

export type ServerCheck =
  | { ok: true; models: string[] }
  | {
      ok: false;
      /** What went wrong, for tests and for the page's wording. */
      kind: 'unreachable' | 'refused' | 'redirect' | 'key' | 'missing' | 'status' | 'not-json';
      message: string;
    };

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The model ids of an OpenAI-style list (`data[].id`), or null when the body is no such list. */
export function readModelIds(body: unknown): string[] | null {
  if (!isRecord(body) || !Array.isArray(body.data)) return null;
  const ids: string[] = [];
  for (const m of body.data) {
    const id = isRecord(m) ? m.id : undefined;
    if (typeof id === 'string' && id.trim() !== '' && !ids.includes(id.trim())) ids.push(id.trim());
  }
  return ids;
}

/**
 * GET {base}/models with the key when one is given. The messages name the
 * likely cause: nothing listening, a key refused or missing, a wrong path,
 * an address that is not an OpenAI-compatible API.
 */
export async function checkCustomServer(base: string, key: string): Promise<ServerCheck> {
  const url = `${base}/models`;
  let res: Response;
  try {
    res = await customFetch(url, { headers: customHeaders(key, { Accept: 'application/json' }) });
  } catch (e) {
    if (e instanceof CustomServerRefusal)
      return {
        ok: false,
        kind: /redirected/.test(e.message) ? 'redirect' : 'refused',
        message: e.message,
      };
    return {
      ok: false,
      kind: 'unreachable',
      message: `Could not connect to ${new URL(url).origin} — is the server running? (connection refused, or redirected elsewhere)`,
    };
  }
  if (res.status === 401 || res.status === 403) {
    void res.body?.cancel().catch(() => undefined);
    return {
      ok: false,
      kind: 'key',
      message:
        key.trim() === ''
          ? `The server wants an API key (${res.status})`
          : `The server refused the API key (${res.status})`,
    };
  }
  if (res.status === 404) {
    void res.body?.cancel().catch(() => undefined);
    return {
      ok: false,
      kind: 'missing',
      message: `Nothing at ${url} (404) — check the path of the base URL (often /v1)`,
    };
  }
  if (!res.ok) {
    const text = (await res.text().catch(() => '')).slice(0, 200);
    return {
      ok: false,
      kind: 'status',
      message: `Server error ${res.status}${text ? `: ${text}` : ''}`,
    };
  }
  let body: unknown;
  try {
    body = JSON.parse(await res.text());
  } catch {
    return {
      ok: false,
      kind: 'not-json',
      message: 'The answer is not JSON — is this the address of an OpenAI-compatible API?',
    };
  }
  const ids = readModelIds(body);
  if (!ids)
    return {
      ok: false,
      kind: 'not-json',
      message: 'The answer holds no model list — is this the address of an OpenAI-compatible API?',
    };
  return { ok: true, models: ids };
}
