// Whether a provider accepts an API key: a GET of its model list (OpenRouter:
// the key lookup), the body unread. The outcome is a value, never a throw;
// each page words it in its own way.
import { lookupOpenRouterKey, requestModelList } from '../../engine/providers';
import type { CloudProviderId } from './providers';

export type KeyCheckOutcome =
  | { kind: 'ok' }
  /** The provider answered with a non-success status. */
  | { kind: 'refused'; status: number }
  /** No answer at all. */
  | { kind: 'network' }
  /** OpenRouter's key lookup said no, with its own error text when it gave one. */
  | { kind: 'lookup'; error?: string };

export async function checkProviderKey(
  provider: CloudProviderId,
  key: string,
): Promise<KeyCheckOutcome> {
  if (provider === 'openrouter') {
    const info = await lookupOpenRouterKey(key);
    return info.ok ? { kind: 'ok' } : { kind: 'lookup', error: info.error };
  }
  let res: Response;
  try {
    res = await requestModelList(provider, key);
  } catch {
    return { kind: 'network' };
  }
  // The body is not needed; let the connection go.
  void res.body?.cancel().catch(() => undefined);
  return res.ok ? { kind: 'ok' } : { kind: 'refused', status: res.status };
}
