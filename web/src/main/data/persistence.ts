// Saving the main page's data to the data store file through the host's
// store facility (the API keys go to the credential vault, vaultKeys.ts).
// Runs on the main page's event loop; saves may interleave and the last one
// of a key wins, since each writes a whole key taken from PageState. A list
// of thousands of records is not sent whole for one new record, though: the
// save sends the stretch that differs from the list written before it
// (listChange.ts), which the host applies in arrival order. The load
// (loading.ts) tells this module what the store held, so that a key it could
// not read is never overwritten.
import * as host from '../../shared/host';
import type { ChatSession } from '../engine/session/chatSession';
import { showToast } from '../engine/session/ops';
import type { DictionaryEntry } from './dictionaryEntries';
import { listChange } from './listChange';
import type { TransformRecord, TranscriptionRecord } from './records';
import { stripKeys, type ApiKeyField, type Settings } from './settings';
import { resetVaultKeyCache, syncVaultKeys, vaultHolds } from './vaultKeys';

export const DATA_STORE = 'corvane-data.json';

// Keys found in clear text in the file, as stored there, until the vault
// holds them: a key leaves the file only once its vault write succeeded.
const keysInFile = new Map<ApiKeyField, string>();
// Store keys whose stored value could not be read this run. They are never
// written back, so a passing fault cannot replace the stored history with
// the empty defaults held in memory.
const unreadKeys = new Set<string>();
// A failing save is told once, not on every save; a success re-arms it.
let saveFailureShown = false;
// For each list key, the newest list read from or handed to the store: what
// the host holds once the writes on their way have landed.
const latestLists = new Map<string, readonly unknown[]>();
// Per list key, why the list may not be written whole just now (see
// refuseWholeWrites), or null when it may.
const wholeWriteChecks = new Map<string, (list: readonly unknown[]) => string | null>();
// List keys whose stored list the load is still fetching (after the page is
// ready for a dictation). Their saves are left to the load, which writes the
// records added meanwhile in front of the stored ones once they are in.
const listsOnTheWay = new Set<string>();

/** Forgets everything known of the store and the vault (a fresh start, for tests). */
export function resetVaultCache(): void {
  resetVaultKeyCache();
  forgetReadState();
  latestLists.clear();
  listsOnTheWay.clear();
  saveFailureShown = false;
}

/** Before a load or a wipe: nothing is known yet of unread keys or keys in the file. */
export function forgetReadState(): void {
  keysInFile.clear();
  unreadKeys.clear();
}

/** A key whose stored value could not be read; it is never written back. */
export function markUnread(key: string): void {
  unreadKeys.add(key);
}

/** A key found in clear text in the file, kept there until the vault holds it. */
export function keepKeyInFile(field: ApiKeyField, stored: string): void {
  keysInFile.set(field, stored);
}

/** The lists the host holds now, the base of the next saves' splices. */
export function rememberStoredLists(lists: Record<string, readonly unknown[]>): void {
  latestLists.clear();
  for (const [key, list] of Object.entries(lists)) latestLists.set(key, list);
}

/**
 * A list whose records the page holds only in part (their texts left in the
 * store) must never be written whole: `check` tells why it may not, or null.
 * Its saves then send only the records that changed; should the host refuse
 * that, the save fails and the next one tries from the same list again.
 */
export function refuseWholeWrites(
  key: string,
  check: (list: readonly unknown[]) => string | null,
): void {
  wholeWriteChecks.set(key, check);
}

/** While the load fetches these lists, their saves wait for it (see listsOnTheWay). */
export function listsArriving(keys: readonly string[]): void {
  for (const key of keys) listsOnTheWay.add(key);
}

/** A list the host holds, arrived; its saves are written again from now on. */
export function listArrived(key: string, stored: readonly unknown[]): void {
  listsOnTheWay.delete(key);
  latestLists.set(key, stored);
}

// Why a save failed, told to the user once in the pill.
function reportSaveFailure(e: unknown): void {
  console.error('Store save failed:', e);
  if (saveFailureShown) return;
  saveFailureShown = true;
  showToast(`Your data could not be saved: ${e instanceof Error ? e.message : String(e)}`);
}

// Sends the change of a list key as a splice when it is a small part of the
// list; false when the whole list must be written (no list written before,
// a large change, or the host refused: its list is not the one expected).
async function spliceList(key: string, prev: readonly unknown[] | undefined, next: unknown) {
  if (!prev || !Array.isArray(next)) return false;
  const change = listChange(prev, next);
  if (change.items.length + change.deleteCount > next.length / 2) return false;
  try {
    await host.storeSplice(
      DATA_STORE,
      key,
      change.start,
      change.deleteCount,
      change.items,
      prev.length,
    );
    return true;
  } catch (e) {
    console.error(`Store change of ${key} refused; writing it whole:`, e);
    return false;
  }
}

async function writeKey(key: string, value: unknown): Promise<void> {
  // Written by the load once the stored list is in (with this change).
  if (listsOnTheWay.has(key)) return;
  if (unreadKeys.has(key)) {
    console.error(`Not saving ${key}: it could not be read at start, and saving would replace it`);
    return;
  }
  const prev = latestLists.get(key);
  if (Array.isArray(value)) latestLists.set(key, value);
  else latestLists.delete(key);
  try {
    // A refused splice writes the newest list, which holds this change and
    // every later one whose splices the host saw first.
    if (!(await spliceList(key, prev, value))) {
      const whole = latestLists.get(key) ?? value;
      const refusal = Array.isArray(whole) ? wholeWriteChecks.get(key)?.(whole) : null;
      if (refusal) {
        // The host still holds the list before this change, as far as is known.
        if (prev) latestLists.set(key, prev);
        reportSaveFailure(new Error(refusal));
        return;
      }
      await host.storeSet(DATA_STORE, key, whole);
    }
    await host.storeSave(DATA_STORE);
    saveFailureShown = false;
  } catch (e) {
    // What the host holds is unknown now: the next save writes the key whole.
    latestLists.delete(key);
    reportSaveFailure(e);
  }
}

export async function saveSettings(settings: Settings): Promise<void> {
  try {
    await syncVaultKeys(settings);
  } catch (e) {
    console.error(
      'API keys could not be stored in the credential vault; they are kept in memory only:',
      e,
    );
  }
  const record = stripKeys(settings);
  for (const [field, stored] of keysInFile) {
    const value = (settings[field] ?? '').trim();
    if (vaultHolds(field, value)) keysInFile.delete(field);
    else record[field] = stored;
  }
  await writeKey('settings', record);
}

export const saveTranscriptions = (list: TranscriptionRecord[]) => writeKey('transcriptions', list);
export const saveAiSessions = (list: ChatSession[]) => writeKey('aiSessions', list);
export const saveTransforms = (list: TransformRecord[]) => writeKey('transforms', list);
export const saveDictionary = (list: DictionaryEntry[]) => writeKey('dictionary', list);
