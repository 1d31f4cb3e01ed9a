// The stored model choices kept off retired models while the page runs: at
// load (persistence.ts), after a provider's live list was read, and when a
// provider refused a model as unknown. Changed settings are saved at once;
// the user is told once what moved. Main page event loop.
import * as host from '../../shared/host';
import {
  migrateModelChoices,
  modelChangeNotice,
  type ModelChange,
  type ModelFacts,
} from '../engine/models/migration';
import {
  LISTED_PROVIDERS,
  readLiveLists,
  refreshLiveLists,
  useLiveModels,
  type ListedProvider,
  type LiveListStore,
  type LiveLists,
} from '../engine/models/live';
import { keyFor } from '../engine/providers/routing';
import type { ProviderId } from '../engine/providers/settingsTypes';
import { showToast } from '../engine/session/ops';
import { usePageState } from './pageState';

export const LIVE_LIST_STORE = 'provider-models.json';

// The providers' model lists in their own store file, under the key "lists".
export const liveListStore: LiveListStore = {
  load: async () => {
    await host.storeLoad(LIVE_LIST_STORE).catch(() => undefined);
    return host.storeGet(LIVE_LIST_STORE, 'lists');
  },
  save: async (value: LiveLists) => {
    await host.storeSet(LIVE_LIST_STORE, 'lists', value);
    await host.storeSave(LIVE_LIST_STORE);
  },
};

// Model ids a provider answered "not found" for during this run.
const gone = new Map<ProviderId, Set<string>>();

export function markModelGone(provider: ProviderId, id: string): void {
  const set = gone.get(provider) ?? new Set<string>();
  set.add(id);
  gone.set(provider, set);
}

export function forgetGoneModels(): void {
  gone.clear();
}

/** Everything known now about which models are retired. */
export function modelFacts(now = Date.now()): ModelFacts {
  const { lists } = useLiveModels.getState();
  const live: ModelFacts['live'] = {};
  for (const p of LISTED_PROVIDERS) if (lists[p]) live[p] = lists[p]!.models;
  return { now, live, gone: Object.fromEntries(gone) };
}

/** Reads the cached live lists into memory (start-up, before the settings are checked). */
export async function loadLiveLists(): Promise<void> {
  const lists = await readLiveLists(liveListStore);
  useLiveModels.setState({ lists });
}

/**
 * Moves the stored choices off retired models and saves them when any moved.
 * `tell`: say what moved in the pill. Resolves with the changes.
 */
export async function moveStoredChoicesOff(
  save: (s: ReturnType<typeof usePageState.getState>['settings']) => Promise<void>,
  { tell = true }: { tell?: boolean } = {},
): Promise<ModelChange[]> {
  const state = usePageState.getState();
  const { settings, changes } = migrateModelChoices(state.settings, modelFacts());
  if (changes.length === 0) return changes;
  state.setSettings(settings);
  await save(usePageState.getState().settings);
  if (tell) showToast(modelChangeNotice(changes), 'info');
  return changes;
}

/**
 * Reads the live lists of the providers with a stored key (`force`: even
 * when fresh), then moves stored choices off anything a list says is gone.
 */
export async function refreshModelLists(
  save: Parameters<typeof moveStoredChoicesOff>[0],
  force = false,
): Promise<void> {
  const { settings } = usePageState.getState();
  const keys: Partial<Record<ListedProvider, string>> = {};
  for (const p of LISTED_PROVIDERS) keys[p] = keyFor(settings, p);
  const replaced = await refreshLiveLists(liveListStore, keys, { force });
  if (replaced.length) await moveStoredChoicesOff(save);
}
