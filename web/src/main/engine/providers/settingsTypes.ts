// The part of the user's settings record the voice engine reads. Key names
// and meanings are those of the settings record, so the page state can pass
// its settings straight in. Provider fields are plain strings because a
// stored record may hold an id this build does not know.

import { GEMINI_MODELS_TABLE } from '../models/gemini';
import { OPENAI_MODELS } from '../models/openai';
import { OPENROUTER_MODELS } from '../models/openrouter';

// `custom`: the user's own OpenAI-compatible server (customBaseUrl), which
// may need no key.
export type ProviderId = 'groq' | 'openai' | 'gemini' | 'openrouter' | 'custom';

export const PROVIDER_IDS: readonly ProviderId[] = [
  'groq',
  'openai',
  'gemini',
  'openrouter',
  'custom',
];

/** The providers that are cloud services with a key of their own (the onboarding's). */
export type CloudProviderId = Exclude<ProviderId, 'custom'>;
export const CLOUD_PROVIDER_IDS: readonly CloudProviderId[] = [
  'groq',
  'openai',
  'gemini',
  'openrouter',
];

export interface EngineSettings {
  groqApiKey: string;
  openaiApiKey: string;
  geminiApiKey: string;
  openRouterApiKey: string;
  /** Key of the custom server; blank when it needs none. */
  customApiKey: string;
  /** The custom server's base URL as entered (checked by custom/baseUrl). */
  customBaseUrl: string;
  customSttModel: string;
  customChatModel: string;
  /** General provider preference: every job's second choice. */
  aiProvider: string;
  openaiModel: string;
  openaiTranscriptionModel: string;
  geminiModel: string;
  geminiTranscriptionModel: string;
  openRouterModel: string;
  sttProvider: string;
  sttModel: string;
  f9Provider: string;
  f9Model: string;
  f10Provider: string;
  f10Model: string;
  polishProvider: string;
  polishModel: string;
  /** ISO 639-1 code of the language the user dictates in, or "auto". */
  dictationLanguage: string;
}

/** Defaults of the keys above, as in the settings record. */
export const ENGINE_SETTINGS_DEFAULTS: Readonly<EngineSettings> = Object.freeze({
  groqApiKey: '',
  openaiApiKey: '',
  geminiApiKey: '',
  openRouterApiKey: '',
  customApiKey: '',
  customBaseUrl: '',
  customSttModel: '',
  customChatModel: '',
  aiProvider: 'groq',
  openaiModel: OPENAI_MODELS.defaults.chat,
  openaiTranscriptionModel: OPENAI_MODELS.defaults.transcription ?? '',
  geminiModel: GEMINI_MODELS_TABLE.defaults.chat,
  geminiTranscriptionModel: '',
  openRouterModel: OPENROUTER_MODELS.defaults.chat,
  sttProvider: 'groq',
  sttModel: '',
  f9Provider: 'groq',
  f9Model: '',
  f10Provider: 'groq',
  f10Model: '',
  polishProvider: 'groq',
  polishModel: '',
  dictationLanguage: 'en',
});
