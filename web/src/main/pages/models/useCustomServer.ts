// The custom server card's state and its two actions. "List models" and
// "Connect" ask the address typed in the card, whose origin is admitted for
// that request only: afterwards the stored server's origin is admitted
// again, unless Connect stored the new one. Connect with an empty address
// removes the server and its key. Main page event loop.
import { useState } from 'react';
import {
  admitCustomOrigin,
  checkBaseUrl,
  customOrigin,
  checkCustomServer,
  type ServerCheck,
} from '../../engine/custom';
import { saveSettings } from '../../data/persistence';
import { usePageState } from '../../data/pageState';
import type { Connection } from './ProviderCard';
import type { CustomCardProps } from './CustomProviderCard';

export const NO_MODELS_LISTED = 'The server lists no models — type the model names';

// Admits the origin of the typed address, asks the server, and admits the
// stored server's origin again (the current one, which Connect may have just
// stored). Resolves with the check, or a message when the address is refused.
async function askServer(
  url: string,
  key: string,
  then?: (check: ServerCheck & { ok: true }, base: string) => Promise<void>,
): Promise<ServerCheck | { ok: false; kind: 'address'; message: string }> {
  const address = checkBaseUrl(url);
  if (!address.ok) return { ok: false, kind: 'address', message: address.error };
  try {
    await admitCustomOrigin(address.origin);
    const check = await checkCustomServer(address.base, key.trim());
    if (check.ok && then) await then(check, address.base);
    return check;
  } catch (e) {
    console.error('Custom server check failed:', e);
    return { ok: false, kind: 'unreachable', message: 'Network error' };
  } finally {
    await admitCustomOrigin(customOrigin(usePageState.getState().settings)).catch((e) =>
      console.error('Custom server origin not admitted:', e),
    );
  }
}

export function useCustomServer(storedUrl: string) {
  const [url, setUrl] = useState(storedUrl);
  const [listed, setListed] = useState<readonly string[] | null>(null);
  const [listing, setListing] = useState<CustomCardProps['listing']>({ state: 'idle' });

  const listModels = async (key: string) => {
    setListing({ state: 'loading' });
    const check = await askServer(url, key);
    if (!check.ok) {
      setListing({ state: 'done', message: check.message, error: true });
      return;
    }
    setListed(check.models);
    setListing(
      check.models.length === 0
        ? { state: 'done', message: NO_MODELS_LISTED, error: true }
        : { state: 'done', message: `${check.models.length} models listed`, error: false },
    );
  };

  const connect = async (key: string, report: (c: Connection) => void) => {
    setListing({ state: 'idle' });
    if (url.trim() === '') {
      usePageState.getState().setSettings({ customBaseUrl: '', customApiKey: '' });
      await saveSettings(usePageState.getState().settings);
      report({ state: 'idle' });
      return;
    }
    report({ state: 'checking' });
    const check = await askServer(url, key, async (_, base) => {
      // Fresh settings: a check that ran for a while changes only the server.
      usePageState.getState().setSettings({ customBaseUrl: base, customApiKey: key.trim() });
      await saveSettings(usePageState.getState().settings);
    });
    if (!check.ok) {
      report({ state: 'error', message: check.message });
      return;
    }
    setListed(check.models);
    report({ state: 'ok' });
  };

  return {
    url,
    setUrl,
    listed,
    listing,
    listModels,
    connect,
    /** The stored address changed: the field shows it. */
    mirror: setUrl,
  };
}
