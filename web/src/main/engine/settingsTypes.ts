// The part of the user's settings record the voice engine reads. Key names
// and meanings are those of the settings record, so the page state can pass
// its settings straight in. Provider fields are plain strings because a
// stored record may hold an id this build does not know.

import { GEMINI_MODELS_TABLE } from './models/gemini';
import { OPENAI_MODELS } from './models/openai';
import { OPENROUTER_MODELS } from './models/openrouter';

export type ProviderId = 'groq' | 'openai' | 'gemini' | 'openrouter';

export const PROVIDER_IDS: readonly ProviderId[] = ['groq', 'openai', 'gemini', 'openrouter'];

export interface EngineSettings {
  groqApiKey: string;
  openaiApiKey: string;
  geminiApiKey: string;
  openRouterApiKey: string;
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
