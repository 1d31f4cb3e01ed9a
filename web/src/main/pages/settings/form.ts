// The settings the Settings page edits: read from the stored settings,
// written into a candidate, and compared with what is stored. Pure.
import { normaliseHotkeys, sameHotkey, type AppHotkeys } from '../../../shared/hotkeys';
import { dictationLanguage, normalisePasteRules, type PasteRule } from '../../engine/text';
import { keepLoadedMinutes } from '../../engine/local';
import type { Settings } from '../../data/settings';

export interface LocalValues {
  hotkeys: AppHotkeys;
  f9OverlayPosition: string;
  f9OverlayFreePosition: boolean;
  systemPrompt: string;
  showRecordingIndicator: boolean;
  preserveClipboard: boolean;
  autoStart: boolean;
  dictionaryEnabledF8: boolean;
  dictionaryEnabledF10: boolean;
  dictationLanguage: string;
  offlineModelKeepMinutes: number;
  microphoneDeviceId: string;
  microphoneLabel: string;
  pasteRules: PasteRule[];
  pauseMediaWhileRecording: boolean;
}

export type LocalKey = keyof LocalValues;

export const LOCAL_KEYS: readonly LocalKey[] = [
  'hotkeys',
  'f9OverlayPosition',
  'f9OverlayFreePosition',
  'systemPrompt',
  'showRecordingIndicator',
  'preserveClipboard',
  'autoStart',
  'dictionaryEnabledF8',
  'dictionaryEnabledF10',
  'dictationLanguage',
  'offlineModelKeepMinutes',
  'microphoneDeviceId',
  'microphoneLabel',
  'pasteRules',
  'pauseMediaWhileRecording',
];

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);

export function localFromSettings(s: Settings): LocalValues {
  return {
    hotkeys: normaliseHotkeys(s.hotkeys),
    f9OverlayPosition: typeof s.f9OverlayPosition === 'string' ? s.f9OverlayPosition : 'right',
    f9OverlayFreePosition: flag(s.f9OverlayFreePosition, false),
    systemPrompt: typeof s.systemPrompt === 'string' ? s.systemPrompt : '',
    showRecordingIndicator: flag(s.showRecordingIndicator, true),
    preserveClipboard: flag(s.preserveClipboard, true),
    autoStart: flag(s.autoStart, false),
    dictionaryEnabledF8: flag(s.dictionaryEnabledF8, true),
    dictionaryEnabledF10: flag(s.dictionaryEnabledF10, true),
    dictationLanguage: dictationLanguage(s.dictationLanguage),
    offlineModelKeepMinutes: keepLoadedMinutes(s.offlineModelKeepMinutes),
    microphoneDeviceId: text(s.microphoneDeviceId),
    microphoneLabel: text(s.microphoneLabel),
    pasteRules: normalisePasteRules(s.pasteRules),
    pauseMediaWhileRecording: flag(s.pauseMediaWhileRecording, false),
  };
}

export function candidateSettings(current: Settings, local: LocalValues): Settings {
  return { ...current, ...local, hotkeys: normaliseHotkeys(local.hotkeys) };
}

function sameBindings(a: AppHotkeys, b: AppHotkeys): boolean {
  return (
    sameHotkey(a.transcribe, b.transcribe) &&
    sameHotkey(a.askAi, b.askAi) &&
    sameHotkey(a.transform, b.transform)
  );
}

/** The candidate holds what is stored in all its values. */
export function sameAsStored(candidate: Settings, stored: Settings): boolean {
  return LOCAL_KEYS.every((k) =>
    k === 'hotkeys'
      ? sameBindings(candidate.hotkeys, normaliseHotkeys(stored.hotkeys))
      : k === 'pasteRules'
        ? JSON.stringify(candidate.pasteRules) === JSON.stringify(stored.pasteRules ?? [])
        : candidate[k] === stored[k],
  );
}
