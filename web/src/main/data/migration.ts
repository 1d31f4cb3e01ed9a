// What the load changes in data written by older versions, before the page
// uses it: API keys kept in clear text in the file move to the vault, stored
// choices of retired models move to their replacements, and chat sessions of
// the older one-question layout are rewritten. Each tells the load whether
// the store must be written back.
import { migrateModelChoices, modelChangeNotice } from '../engine/models/migration';
import { modelFacts } from './modelChoices';
import { keepKeyInFile } from './persistence';
import { API_KEY_FIELDS, type ApiKeyField, type Settings } from './settings';

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/**
 * Fills the key fields of `settings`: a key found in clear text in the
 * stored settings wins over the vault and is kept in the file until the vault
 * holds it. True when such a key was found (the settings must be saved).
 */
export function takeApiKeys(
  stored: unknown,
  settings: Settings,
  vault: Partial<Record<ApiKeyField, string>>,
): boolean {
  let found = false;
  for (const field of API_KEY_FIELDS) {
    const inFile = isObject(stored) ? stored[field] : undefined;
    if (typeof inFile === 'string' && inFile.trim() !== '') {
      settings[field] = inFile.trim();
      keepKeyInFile(field, inFile);
      found = true;
    } else {
      settings[field] = vault[field] ?? '';
    }
  }
  return found;
}

/**
 * Moves choices naming a retired model to its replacement, at once, before
 * any request could name it. Returns what to tell the user, or null when
 * nothing moved.
 */
export function moveRetiredModels(settings: Settings): string | null {
  const moved = migrateModelChoices(settings, modelFacts());
  if (!moved.changes.length) return null;
  Object.assign(settings, moved.settings);
  return modelChangeNotice(moved.changes);
}

/** True when the stored sessions are of the older one-question layout and must be rewritten. */
export function sessionsNeedRewrite(stored: unknown[] | undefined, normalised: unknown[]): boolean {
  return (
    Array.isArray(stored) &&
    stored.length > 0 &&
    normalised.length > 0 &&
    stored.some((x) => isObject(x) && 'question' in x)
  );
}
