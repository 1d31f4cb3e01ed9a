// Loading and saving the main page's data: the data store file through the
// host's store facility, the API keys through the credential vault. Runs on
// the main page's event loop; saves may interleave and the last one of a key
// wins, since each writes a whole key taken from PageState. A list of
// thousands of records is not sent whole for one new record, though: the
// save sends the stretch that differs from the list written before it (see
// listChange), which the host applies in arrival order.
import * as host from '../../shared/host';
import { normaliseHotkeys } from '../../shared/hotkeys';
import { normaliseSessions } from '../engine/session/chatSession';
import {
  defaultDictionary,
  normaliseEntries,
  type DictionaryEntry,
} from '../engine/text/dictionary';
import type { ChatSession } from '../engine/session/chatSession';
import type { CatalogCache, CatalogStore } from '../engine/providers/catalog';
import { showToast } from '../engine/session/ops';
import { usePageState } from './pageState';
import type { TransformRecord, TranscriptionRecord } from './records';
import {
  API_KEY_FIELDS,
  defaultSettings,
  normaliseChatModel,
  stripKeys,
  VAULT_ACCOUNTS,
  type ApiKeyField,
  type Settings,
} from './settings';
import { refreshFailedClips } from './failedClips';
import { migrateModelChoices, modelChangeNotice } from '../engine/models/migration';
import { useLiveModels } from '../engine/models/live';
import { LIVE_LIST_STORE as LIVE_MODELS_FILE, loadLiveLists, modelFacts } from './modelChoices';

export const DATA_STORE = 'corvane-data.json';
export const CATALOG_STORE = 'openrouter-catalog.json';

// The OpenRouter catalog cache in its own store file, under the key "catalog".
export const catalogStore: CatalogStore = {
  load: async () => {
    await host.storeLoad(CATALOG_STORE).catch(() => undefined);
    return host.storeGet(CATALOG_STORE, 'catalog');
  },
  save: async (value: CatalogCache) => {
    await host.storeSet(CATALOG_STORE, 'catalog', value);
    await host.storeSave(CATALOG_STORE);
  },
  clear: async () => {
    await host.storeClear(CATALOG_STORE);
    await host.storeSave(CATALOG_STORE);
  },
};

// For each key field, the trimmed value last read from or written to the vault.
const vaultCache = new Map<ApiKeyField, string>();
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

export function resetVaultCache(): void {
  vaultCache.clear();
  keysInFile.clear();
  unreadKeys.clear();
  latestLists.clear();
  saveFailureShown = false;
}

// Why a save failed, told to the user once in the pill.
function reportSaveFailure(e: unknown): void {
  console.error('Store save failed:', e);
  if (saveFailureShown) return;
  saveFailureShown = true;
  showToast(`Your data could not be saved: ${e instanceof Error ? e.message : String(e)}`);
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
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

/** The stretch where `next` differs from `prev`, records compared by identity. */
export function listChange(
  prev: readonly unknown[],
  next: readonly unknown[],
): { start: number; deleteCount: number; items: unknown[] } {
  const max = Math.min(prev.length, next.length);
  let head = 0;
  while (head < max && prev[head] === next[head]) head++;
  let tail = 0;
  while (tail < max - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  return {
    start: head,
    deleteCount: prev.length - head - tail,
    items: next.slice(head, next.length - tail),
  };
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
    if (!(await spliceList(key, prev, value)))
      await host.storeSet(DATA_STORE, key, latestLists.get(key) ?? value);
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
    if (vaultCache.get(field) === value) keysInFile.delete(field);
    else record[field] = stored;
  }
  await writeKey('settings', record);
}

export const saveTranscriptions = (list: TranscriptionRecord[]) => writeKey('transcriptions', list);
export const saveAiSessions = (list: ChatSession[]) => writeKey('aiSessions', list);
export const saveTransforms = (list: TransformRecord[]) => writeKey('transforms', list);
export const saveDictionary = (list: DictionaryEntry[]) => writeKey('dictionary', list);

// The in-memory settings from what the store held (step 2 of the load).
export function settingsFromStored(stored: unknown): Settings {
  const base = defaultSettings();
  const s = isObject(stored) ? stored : {};
  const merged = { ...base, ...s } as Settings;
  merged.model = normaliseChatModel('model' in s ? s.model : base.model);
  merged.hotkeys = normaliseHotkeys(s.hotkeys);
  // A missing or null switch means on; any other stored value is kept.
  merged.dictionaryEnabledF8 = (s.dictionaryEnabledF8 ?? true) as boolean;
  merged.dictionaryEnabledF10 = (s.dictionaryEnabledF10 ?? true) as boolean;
  return merged;
}

// A stored value, or undefined when it is absent; a value that cannot be
// read, or is not of the kind `fits` expects, marks the key unread.
async function readKey(key: string, fits: (v: unknown) => boolean): Promise<unknown> {
  try {
    const value = await host.storeGet(DATA_STORE, key);
    if (value == null) return undefined;
    if (fits(value)) return value;
    console.error(`Stored ${key} is not in the expected form; kept as it is`);
  } catch (e) {
    console.error(`Stored ${key} could not be read; kept as it is:`, e);
  }
  unreadKeys.add(key);
  return undefined;
}

// The reason the data store could not be opened, if it could not; said to
// the user once the start-up is through.
let loadProblem: string | null = null;

export function takeLoadProblem(): string | null {
  const problem = loadProblem;
  loadProblem = null;
  return problem;
}

// What the load moved off retired models, told once when start-up is through
// (the settings are saved moved, so the next start has nothing to tell).
let modelNotice: string | null = null;

export function takeModelNotice(): string | null {
  const notice = modelNotice;
  modelNotice = null;
  return notice;
}

// The load in progress, if one is: flows that need the stored settings (a
// key pressed during start-up) wait for it rather than act on defaults.
let loading: Promise<void> | null = null;

export async function untilLoaded(): Promise<void> {
  if (loading) await loading.catch(() => undefined);
}

export async function loadAll(): Promise<void> {
  const run = loadEverything();
  loading = run;
  try {
    await run;
  } finally {
    if (loading === run) loading = null;
  }
}

async function loadEverything(): Promise<void> {
  unreadKeys.clear();
  keysInFile.clear();
  try {
    await host.storeLoad(DATA_STORE);
  } catch (e) {
    // The host moved an unreadable file aside and opened an empty store:
    // carry on from defaults rather than leave the engine half started.
    console.error('Data store could not be read; starting from defaults:', e);
    loadProblem = `Your data could not be read: ${e instanceof Error ? e.message : String(e)}`;
  }
  const storedSettings = await readKey('settings', isObject);
  const settings = settingsFromStored(storedSettings);

  const vault = await readVaultKeys();
  let migrate = false;
  for (const field of API_KEY_FIELDS) {
    const inFile = isObject(storedSettings) ? storedSettings[field] : undefined;
    if (typeof inFile === 'string' && inFile.trim() !== '') {
      settings[field] = inFile.trim();
      keysInFile.set(field, inFile);
      migrate = true;
    } else {
      settings[field] = vault[field] ?? '';
    }
  }
  // Stored choices naming a retired model move to its replacement at once,
  // before any request could name it.
  await loadLiveLists();
  const moved = migrateModelChoices(settings, modelFacts());
  if (moved.changes.length) {
    Object.assign(settings, moved.settings);
    modelNotice = modelChangeNotice(moved.changes);
    migrate = true;
  }
  if (migrate) await saveSettings(settings);

  const transcriptions = (await readKey('transcriptions', Array.isArray)) as
    TranscriptionRecord[] | undefined;
  const storedSessions = (await readKey('aiSessions', Array.isArray)) as unknown[] | undefined;
  const aiSessions = normaliseSessions(storedSessions ?? []);
  if (
    Array.isArray(storedSessions) &&
    storedSessions.length > 0 &&
    aiSessions.length > 0 &&
    storedSessions.some((x) => isObject(x) && 'question' in x)
  ) {
    await host.storeSet(DATA_STORE, 'aiSessions', aiSessions);
  }
  const transforms = (await readKey('transforms', Array.isArray)) as TransformRecord[] | undefined;
  const storedDictionary = await readKey('dictionary', () => true);
  const dictionary =
    storedDictionary === undefined ? defaultDictionary() : normaliseEntries(storedDictionary);

  const loaded = {
    transcriptions: transcriptions ?? [],
    aiSessions,
    transforms: transforms ?? [],
    dictionary,
  };
  // The lists as the host holds them (normalised records aside: a list whose
  // length the normalising changed is refused at its first splice and
  // written whole).
  latestLists.clear();
  for (const [key, list] of Object.entries(loaded)) latestLists.set(key, list);
  usePageState.getState().replaceLoaded({ settings, ...loaded });
}

export async function applyAutoStart(enabled: boolean): Promise<boolean> {
  try {
    if (enabled) await host.autostartEnable();
    else await host.autostartDisable();
    return await host.autostartIsEnabled();
  } catch (e) {
    console.error('Autostart change failed:', e);
    return false;
  }
}

export function applyOverlayLayout(settings: Settings): Promise<null> {
  return host.setOverlayLayout({
    position: settings.f9OverlayPosition,
    free: settings.f9OverlayFreePosition,
    x: settings.f9OverlayFreeX,
    y: settings.f9OverlayFreeY,
    width: settings.f9OverlayFreeWidth,
    height: settings.f9OverlayFreeHeight,
  });
}

export async function wipeAllData(): Promise<void> {
  // The user asked for everything to go: unread keys included.
  unreadKeys.clear();
  keysInFile.clear();
  try {
    latestLists.clear();
    await host.storeClear(DATA_STORE);
    await host.storeSave(DATA_STORE);
  } catch (e) {
    console.error('Store save failed:', e);
  }
  await purgeVaultKeys();
  try {
    await catalogStore.clear();
  } catch (e) {
    console.error('Failed to clear model catalog on wipe:', e);
  }
  try {
    await host.storeClear(LIVE_MODELS_FILE);
    await host.storeSave(LIVE_MODELS_FILE);
  } catch (e) {
    console.error('Failed to clear the model lists on wipe:', e);
  }
  useLiveModels.setState({ lists: {} });
  // Then every file the program wrote goes: kept clips, store files moved
  // aside as unreadable, any the page does not know.
  try {
    await host.wipeDataFolder();
  } catch (e) {
    console.error('Failed to wipe the data folder:', e);
  }
  await refreshFailedClips();
  try {
    await host.clipboardWriteText('');
  } catch (e) {
    console.error('Failed to clear clipboard on wipe:', e);
  }
  const state = usePageState.getState();
  state.resetSettings();
  state.clearTranscriptions();
  state.clearAiSessions();
  state.clearTransforms();
  state.setDictionary(defaultDictionary());
  state.setActiveChatId(null);
}

// Keeps the free overlay bounds the host reports; the settings are saved
// 400 ms after the last report. Returns the function that stops listening.
export function listenForFreeBounds(delayMs = 400): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const unlisten = host.listen('overlay-free-bounds-changed', (b) => {
    const state = usePageState.getState();
    if (!state.settings.f9OverlayFreePosition) return;
    state.setSettings({
      f9OverlayFreeX: b.x,
      f9OverlayFreeY: b.y,
      f9OverlayFreeWidth: b.width,
      f9OverlayFreeHeight: b.height,
    });
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      if (!stopped) void saveSettings(usePageState.getState().settings);
    }, delayMs);
  });
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    void unlisten.then((f) => f());
  };
}
