// Deleting everything the program keeps for the user: the data store, the
// vault's keys, the model catalog and lists, every file in the data folder
// and the clipboard, then the page state back to its defaults.
import * as host from '../../shared/host';
import { useLiveModels } from '../engine/models/live';
import { catalogStore } from './catalogStore';
import { defaultDictionary } from './dictionaryEntries';
import { dropRecordListsOnTheWay } from './loading';
import { refreshFailedClips } from './failedClips';
import { LIVE_LIST_STORE as LIVE_MODELS_FILE } from './modelChoices';
import { usePageState } from './pageState';
import { DATA_STORE, forgetReadState, rememberStoredLists } from './persistence';
import { forgetTranscriptTexts } from './transcriptTexts';
import { purgeVaultKeys } from './vaultKeys';

export async function wipeAllData(): Promise<void> {
  // The user asked for everything to go: unread keys included, and the
  // records still arriving from the start-up's load.
  dropRecordListsOnTheWay();
  forgetReadState();
  try {
    rememberStoredLists({});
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
  forgetTranscriptTexts();
  state.clearAiSessions();
  state.clearTransforms();
  state.setDictionary(defaultDictionary());
  state.setActiveChatId(null);
}
