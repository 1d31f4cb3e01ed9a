// One automatic save of the Settings page: the candidate goes into the page
// state, start at login is changed when asked (keeping the state actually in
// force), and every save pushes the overlay layout, the hotkeys and the
// "hotkeys-changed" events whatever changed. Failures of those pushes are
// logged; the settings are stored regardless. Main page event loop.
import * as host from '../../../shared/host';
import { hotkeyConflict, pushHotkeys } from '../../../shared/hotkeys';
import { saveSettings } from '../../data/persistence';
import { applyOverlayLayout } from '../../data/overlayLayout';
import { applyAutoStart } from '../../data/autostart';
import { usePageState } from '../../data/pageState';
import { candidateSettings, sameAsStored, type LocalValues } from './form';

export type SaveOutcome = 'blocked' | 'unchanged' | 'saved';

export async function saveSettingsPage(
  local: LocalValues,
  onSaving: () => void,
): Promise<SaveOutcome> {
  if (hotkeyConflict(local.hotkeys)) return 'blocked';
  const state = usePageState.getState();
  const stored = state.settings;
  let candidate = candidateSettings(stored, local);
  if (sameAsStored(candidate, stored)) return 'unchanged';

  onSaving();
  state.setSettings(candidate);
  if (candidate.autoStart !== stored.autoStart) {
    const inForce = await applyAutoStart(candidate.autoStart);
    if (inForce !== candidate.autoStart) {
      candidate = { ...candidate, autoStart: inForce };
      usePageState.getState().setSettings({ autoStart: inForce });
    }
  }
  try {
    await applyOverlayLayout(candidate);
  } catch (e) {
    console.error('Overlay layout update failed:', e);
  }
  await saveSettings(candidate);
  try {
    await pushHotkeys(candidate.hotkeys);
  } catch (e) {
    console.error('set_hotkeys failed:', e);
  }
  for (const target of ['pill', 'overlay'] as const) {
    try {
      await host.emitTo(target, 'hotkeys-changed', candidate.hotkeys);
    } catch (e) {
      console.error(`hotkeys-changed to ${target} failed:`, e);
    }
  }
  return 'saved';
}
