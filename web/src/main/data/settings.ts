// The one record of user settings, its defaults and the key fields that live
// in the credential vault instead of the data store.
import { defaultHotkeys } from '../../shared/hotkeys';
import type { AppHotkeys } from '../../shared/hotkeyTypes';
import type { PasteMethod } from '../../shared/host';
import { ENGINE_SETTINGS_DEFAULTS, type EngineSettings } from '../engine/providers/settingsTypes';

export interface Settings extends EngineSettings {
  name: string;
  nickname: string;
  useCases: string[];
  systemPrompt: string;
  model: string;
  showRecordingIndicator: boolean;
  dictionaryEnabledF8: boolean;
  dictionaryEnabledF10: boolean;
  f9ContinuousChat: boolean;
  f9OverlayPosition: string;
  f9OverlayFreePosition: boolean;
  f9OverlayFreeX: number | null;
  f9OverlayFreeY: number | null;
  f9OverlayFreeWidth: number | null;
  f9OverlayFreeHeight: number | null;
  hotkeys: AppHotkeys;
  preserveClipboard: boolean;
  autoStart: boolean;
  onboardingDone: boolean;
  legalAcceptedVersion: string;
  /** Minutes the offline model stays loaded after its last use; 0: never unloaded. */
  offlineModelKeepMinutes: number;
  /** The Whisper model offline dictation uses ("base.en"); "": the built-in engine. */
  offlineModel: string;
  /** The address the Whisper model files are downloaded from. */
  modelDownloadSource: string;
  /** The chosen input device's id; "": the system default. */
  microphoneDeviceId: string;
  /** The chosen device's name, which finds it again when its id changed. */
  microphoneLabel: string;
  /** Paste methods by application (executable or window class); empty: Ctrl+V, terminals their own. */
  pasteRules: { app: string; method: PasteMethod }[];
  /** Media players that play are paused while a recording runs. */
  pauseMediaWhileRecording: boolean;
}

/** The public model hub's folder of the Whisper ggml files. */
export const DEFAULT_MODEL_SOURCE = 'https://huggingface.co/ggerganov/whisper.cpp/resolve/main';

export const DEFAULT_CHAT_MODEL = 'openai/gpt-oss-120b';
export const TERMS_VERSION = '1.0.0';

// A fresh defaults record (the nested values are new objects every time);
// the provider and model keys come from the engine's defaults.
export function defaultSettings(): Settings {
  return {
    ...ENGINE_SETTINGS_DEFAULTS,
    name: '',
    nickname: '',
    useCases: [],
    systemPrompt:
      "You are Corvane, a helpful voice-activated AI assistant on the user's Windows desktop. Keep the responses short unless specified and minimize the use of table formatting.",
    model: DEFAULT_CHAT_MODEL,
    showRecordingIndicator: true,
    dictionaryEnabledF8: true,
    dictionaryEnabledF10: true,
    f9ContinuousChat: false,
    f9OverlayPosition: 'right',
    f9OverlayFreePosition: false,
    f9OverlayFreeX: null,
    f9OverlayFreeY: null,
    f9OverlayFreeWidth: null,
    f9OverlayFreeHeight: null,
    hotkeys: defaultHotkeys(),
    preserveClipboard: true,
    autoStart: false,
    onboardingDone: false,
    legalAcceptedVersion: '',
    offlineModelKeepMinutes: 5,
    offlineModel: '',
    modelDownloadSource: DEFAULT_MODEL_SOURCE,
    microphoneDeviceId: '',
    microphoneLabel: '',
    pasteRules: [],
    pauseMediaWhileRecording: false,
  };
}

export type ApiKeyField =
  'groqApiKey' | 'openaiApiKey' | 'geminiApiKey' | 'openRouterApiKey' | 'customApiKey';

// Settings key → vault account.
export const VAULT_ACCOUNTS: Readonly<Record<ApiKeyField, string>> = Object.freeze({
  groqApiKey: 'groq_api_key',
  openaiApiKey: 'openai_api_key',
  geminiApiKey: 'gemini_api_key',
  openRouterApiKey: 'openrouter_api_key',
  customApiKey: 'custom_api_key',
});

export const API_KEY_FIELDS = Object.keys(VAULT_ACCOUNTS) as ApiKeyField[];

export function normaliseChatModel(id: unknown): string {
  const trimmed = typeof id === 'string' ? id.trim() : '';
  return trimmed || DEFAULT_CHAT_MODEL;
}

// The record as it may be written to the data store: every key blank.
export function stripKeys(settings: Settings): Settings {
  const out = { ...settings };
  for (const field of API_KEY_FIELDS) out[field] = '';
  return out;
}
