// Loading the main page's data at start: the data store file through the
// host's store facility, the API keys from the credential vault, the
// providers' model lists, then what older versions wrote brought up to date
// (migration.ts) before the page state is replaced in one go. A key whose
// stored value cannot be read is marked so that no save overwrites it.
import * as host from '../../shared/host';
import { normaliseHotkeys } from '../../shared/hotkeys';
import { normaliseSessions } from '../engine/session/chatSession';
import { defaultDictionary, normaliseEntries } from './dictionaryEntries';
import { moveRetiredModels, sessionsNeedRewrite, takeApiKeys } from './migration';
import { loadLiveLists } from './modelChoices';
import { usePageState } from './pageState';
import {
  DATA_STORE,
  forgetReadState,
  listArrived,
  listsArriving,
  markUnread,
  rememberStoredLists,
  saveAiSessions,
  saveSettings,
  saveTranscriptions,
  saveTransforms,
} from './persistence';
import type { TransformRecord, TranscriptionRecord } from './records';
import { defaultSettings, normaliseChatModel, type Settings } from './settings';
import { forgetTranscriptTexts, readWithIndex } from './transcriptTexts';
import { readVaultKeys } from './vaultKeys';

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// The in-memory settings from what the store held: defaults for what it
// lacks, the chat model and hotkeys normalised.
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
async function readKey(
  key: string,
  fits: (v: unknown) => boolean,
  read: (key: string) => Promise<unknown> = (k) => host.storeGet(DATA_STORE, k),
): Promise<unknown> {
  try {
    const value = await read(key);
    if (value == null) return undefined;
    if (fits(value)) return value;
    console.error(`Stored ${key} is not in the expected form; kept as it is`);
  } catch (e) {
    console.error(`Stored ${key} could not be read; kept as it is:`, e);
  }
  markUnread(key);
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

// A list is read a stretch at a time: each answer is parsed in one go on the
// page's only thread, which a hotkey pressed meanwhile must not wait behind
// for the seconds a history of hundreds of thousands of records takes. Small
// stretches also keep the answers' transient copies small, which the engine's
// allocators would otherwise keep (≈ 30 MiB less with 250,000 records than
// at 10,000 records a read, for ≈ 100 more reads of about a millisecond). At
// a few hundred records an answer stays below the size the script engine
// puts in its large-object space, whose garbage waits for a full collection:
// 2,000 a read left ≈ 35 MiB more for a while after the start.
const LIST_STRETCH = 250;

// With `into`, each stretch goes there as it comes, and the list is its records.
async function readList(
  key: string,
  into?: { records: readonly unknown[]; add(stretch: readonly unknown[]): void },
): Promise<unknown> {
  const parts: unknown[][] = [];
  for (let start = 0; ; start += LIST_STRETCH) {
    const part = await host.storeGetSlice(DATA_STORE, key, start, LIST_STRETCH);
    if (!Array.isArray(part)) {
      if (start === 0) return part;
      throw new Error(`the list ${key} changed while it was read`);
    }
    if (into) into.add(part);
    else parts.push(part);
    if (part.length < LIST_STRETCH) return into ? into.records : ([] as unknown[]).concat(...parts);
  }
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
  forgetReadState();
  forgetTranscriptTexts();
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
  let migrate = takeApiKeys(storedSettings, settings, vault);
  await loadLiveLists();
  const notice = moveRetiredModels(settings);
  if (notice !== null) {
    modelNotice = notice;
    migrate = true;
  }
  if (migrate) await saveSettings(settings);

  const storedDictionary = await readKey('dictionary', () => true);
  const dictionary =
    storedDictionary === undefined ? defaultDictionary() : normaliseEntries(storedDictionary);

  // The lists as the host holds them (normalised records aside: a list whose
  // length the normalising changed is refused at its first splice and
  // written whole).
  rememberStoredLists({ dictionary });
  listsArriving(['transcriptions', 'aiSessions', 'transforms']);
  listsIn = new Promise((settle) => (listsInSettled = settle));
  sessionsIn = new Promise((settle) => (sessionsInSettled = settle));
  usePageState.getState().replaceLoaded({
    settings,
    dictionary,
    transcriptions: [],
    aiSessions: [],
    transforms: [],
  });
}

/**
 * Fetches the records' lists of the last load into the page state. A
 * history of hundreds of thousands of records takes seconds to cross the
 * bridge and a dictation needs only the settings and the dictionary: this is
 * started once the page is ready for a dictation, so that the transfer holds
 * up none of the start-up's own commands. Until it ends, saves of those lists
 * are left to it (persistence.ts).
 */
export function loadRecordLists(): Promise<void> {
  return loadLists().finally(() => {
    sessionsInSettled();
    listsInSettled();
  });
}

// Settled once the lists the last load left on their way are in (or were
// dropped by a wipe): what reads stored records, not only adds to them,
// waits for it.
let listsIn: Promise<void> = Promise.resolve();
let listsInSettled: () => void = () => undefined;

export async function untilRecordListsIn(): Promise<void> {
  await untilLoaded();
  await listsIn;
}

// The chat sessions come first (a continuous chat resumes the latest one, an
// F9 press seconds after start included) and are settled on their own.
let sessionsIn: Promise<void> = Promise.resolve();
let sessionsInSettled: () => void = () => undefined;

/** Settled once the stored chat sessions are in the page (or were dropped by a wipe). */
export async function untilChatSessionsIn(): Promise<void> {
  await untilLoaded();
  await sessionsIn;
}

// Counts the wipes: a load of the lists begun before one puts nothing back
// (neither into the page nor into the emptied store).
let wipes = 0;

/** The lists on their way are dropped: everything was deleted meanwhile. */
export function dropRecordListsOnTheWay(): void {
  wipes++;
  sessionsInSettled();
  listsInSettled();
}

// Records a flow added while a list was on its way (the page state held only
// those) go in front of the stored ones and are saved then.
async function loadLists(): Promise<void> {
  const begunAfter = wipes;
  const arrive = async <T>(
    key: 'transcriptions' | 'aiSessions' | 'transforms',
    read: () => Promise<T[]>,
    save: (list: T[]) => Promise<void>,
  ) => {
    let stored: T[] = [];
    try {
      stored = await read();
    } catch (e) {
      // A list that did not arrive is never written over: saving the records
      // added since would replace the stored ones.
      console.error(`Stored ${key} could not be read; kept as it is:`, e);
      markUnread(key);
    }
    if (wipes !== begunAfter) return;
    listArrived(key, stored);
    const added = usePageState.getState()[key] as T[];
    const list = added.length ? [...added, ...stored] : stored;
    usePageState.setState({ [key]: list });
    if (added.length) await save(list);
  };
  await arrive(
    'aiSessions',
    async () => {
      const stored = (await readKey('aiSessions', Array.isArray, readList)) as
        unknown[] | undefined;
      const sessions = normaliseSessions(stored ?? []);
      if (sessionsNeedRewrite(stored, sessions)) {
        // The older layout rewritten; should it fail, the next save of the
        // sessions writes them in the new one anyway.
        await host.storeSet(DATA_STORE, 'aiSessions', sessions).catch((e: unknown) => {
          console.error('Store save failed:', e);
        });
      }
      return sessions;
    },
    saveAiSessions,
  );
  sessionsInSettled();
  await arrive(
    'transcriptions',
    async () => {
      // Indexed for the search as it arrives (transcriptTexts.ts).
      const reading = readWithIndex();
      const stored = await readKey('transcriptions', Array.isArray, (k) => readList(k, reading));
      reading.arrived(stored === reading.records);
      return (stored as TranscriptionRecord[] | undefined) ?? [];
    },
    saveTranscriptions,
  );
  await arrive(
    'transforms',
    async () =>
      ((await readKey('transforms', Array.isArray, readList)) as TransformRecord[] | undefined) ??
      [],
    saveTransforms,
  );
}
