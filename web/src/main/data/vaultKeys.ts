// The API keys in the credential vault, never in the data store file. A
// cache of what the vault holds lets a save write only the keys that
// changed, so saving the settings does not touch the vault on every edit.
import * as host from '../../shared/host';
import { API_KEY_FIELDS, VAULT_ACCOUNTS, type ApiKeyField, type Settings } from './settings';

// For each key field, the trimmed value last read from or written to the vault.
const vaultCache = new Map<ApiKeyField, string>();

export function resetVaultKeyCache(): void {
  vaultCache.clear();
}

/** True when the vault is known to hold `value` for `field`. */
export function vaultHolds(field: ApiKeyField, value: string): boolean {
  return vaultCache.get(field) === value;
}

export async function readVaultKeys(): Promise<Partial<Record<ApiKeyField, string>>> {
  const out: Partial<Record<ApiKeyField, string>> = {};
  await Promise.all(
    API_KEY_FIELDS.map(async (field) => {
      try {
        const value = await host.secretGet(VAULT_ACCOUNTS[field]);
        if (typeof value === 'string' && value !== '') out[field] = value;
      } catch (e) {
        console.error(`Failed to read ${field} from the credential vault:`, e);
      }
    }),
  );
  vaultCache.clear();
  for (const field of API_KEY_FIELDS) vaultCache.set(field, (out[field] ?? '').trim());
  return out;
}

// Writes the keys that changed since the last sync; throws the first failure
// after every account has been tried.
export async function syncVaultKeys(settings: Settings): Promise<void> {
  let firstFailure: unknown = undefined;
  await Promise.all(
    API_KEY_FIELDS.map(async (field) => {
      const value = (settings[field] ?? '').trim();
      const cached = vaultCache.get(field) ?? '';
      if (value === cached) return;
      try {
        if (value !== '') await host.secretSet(VAULT_ACCOUNTS[field], value);
        else if (cached !== '') await host.secretDelete(VAULT_ACCOUNTS[field]);
        vaultCache.set(field, value);
      } catch (e) {
        if (firstFailure === undefined) firstFailure = e;
      }
    }),
  );
  if (firstFailure !== undefined) throw firstFailure;
}

export async function purgeVaultKeys(): Promise<void> {
  for (const field of API_KEY_FIELDS) {
    try {
      await host.secretDelete(VAULT_ACCOUNTS[field]);
    } catch (e) {
      console.error(`Failed to delete ${field} from the credential vault:`, e);
    }
  }
  vaultCache.clear();
}
