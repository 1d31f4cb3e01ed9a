// Which provider, model and key each job uses, decided from the settings
// alone at the moment of use (so a key added a moment ago is used by the very
// next session). Pure functions; no state.

import { customBase } from '../custom/baseUrl';
import { defaultModel, MODEL_TABLES, modelEntry, offeredModels, type ModelUse } from '../models';
import { type EngineSettings, PROVIDER_IDS, type ProviderId } from './settingsTypes';

// Defaults and fixed Groq models come from the providers' model tables
// (models/), where each entry is dated and says where its facts come from.
export const GROQ_STT_MODEL = MODEL_TABLES.groq.defaults.transcription ?? 'whisper-large-v3-turbo';
export const GROQ_CHAT_MODEL = MODEL_TABLES.groq.defaults.chat;
export const GROQ_POLISH_MODEL = 'openai/gpt-oss-20b';
export const OPENAI_CHAT_DEFAULT = defaultModel('openai', 'chat');
export const OPENAI_STT_DEFAULT = defaultModel('openai', 'transcription');
export const GEMINI_DEFAULT = defaultModel('gemini', 'chat');
export const OPENROUTER_CHAT_DEFAULT = defaultModel('openrouter', 'chat');

export interface ProviderRoute {
  provider: ProviderId;
  /** The custom server's model may be blank: its client then refuses with a message. */
  model: string;
  /** Trimmed; never empty, except for a custom server that needs no key. */
  key: string;
  /** Gemini speech-to-text only: the model is a dedicated transcription model. */
  dedicated?: boolean;
  /** Custom only: the server's base URL (origin and path, no trailing slash). */
  baseUrl?: string;
}

export interface ModelOption {
  id: string;
  label: string;
  description?: string;
}

/** The models a provider offers for a job at `now`: the table's, retired ones left out. */
export function modelOptions(provider: string, use: ModelUse, now = Date.now()): ModelOption[] {
  return offeredModels(provider, use, now).map(({ id, label, description }) =>
    description ? { id, label, description } : { id, label },
  );
}

const LABELS: Record<ProviderId, string> = {
  groq: 'Groq',
  openai: 'ChatGPT',
  gemini: 'Gemini',
  openrouter: 'OpenRouter',
  custom: 'Custom',
};

const KEY_FIELDS: Record<ProviderId, keyof EngineSettings> = {
  groq: 'groqApiKey',
  openai: 'openaiApiKey',
  gemini: 'geminiApiKey',
  openrouter: 'openRouterApiKey',
  custom: 'customApiKey',
};

export function isProviderId(id: unknown): id is ProviderId {
  return typeof id === 'string' && (PROVIDER_IDS as readonly string[]).includes(id);
}

export function providerLabel(provider: string): string {
  return isProviderId(provider) ? LABELS[provider] : 'Groq';
}

export function modelLabel(id: string): string {
  return modelEntry('groq', id)?.label ?? id;
}

function trimmed(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

export function keyFor(settings: EngineSettings, provider: string): string {
  return isProviderId(provider) ? trimmed(settings[KEY_FIELDS[provider]]) : '';
}

/**
 * Whether the provider can serve a job: a cloud provider when its key is
 * set, the custom server when its base URL is acceptable (a key is its own
 * business: local servers often need none).
 */
export function hasKey(settings: EngineSettings, provider: string): boolean {
  if (provider === 'custom') return customBase(settings) !== '';
  return keyFor(settings, provider) !== '';
}

/** The provider a job uses: its own choice, the general preference, then the first usable one. */
export function pickProvider(settings: EngineSettings, preferred?: string | null): string {
  if (preferred && hasKey(settings, preferred)) return preferred;
  if (hasKey(settings, settings.aiProvider)) return settings.aiProvider;
  const first = PROVIDER_IDS.find((p) => hasKey(settings, p));
  return first ?? settings.aiProvider;
}

function effectiveGeminiChatModel(settings: EngineSettings): string {
  return trimmed(settings.geminiModel) || GEMINI_DEFAULT;
}

/** The Gemini transcription model; dedicated when it is not the Gemini chat model. */
export function geminiSttModel(settings: EngineSettings): { model: string; dedicated: boolean } {
  const chat = effectiveGeminiChatModel(settings);
  const own = trimmed(settings.geminiTranscriptionModel);
  if (own !== '') return { model: own, dedicated: own !== chat };
  return { model: chat, dedicated: false };
}

function sttRouteFor(settings: EngineSettings, provider: ProviderId, key: string): ProviderRoute {
  switch (provider) {
    case 'openai':
      return {
        provider,
        key,
        model:
          trimmed(settings.sttModel) ||
          trimmed(settings.openaiTranscriptionModel) ||
          OPENAI_STT_DEFAULT,
      };
    case 'gemini': {
      const own = trimmed(settings.sttModel);
      if (own !== '') {
        return { provider, key, model: own, dedicated: own !== effectiveGeminiChatModel(settings) };
      }
      return { provider, key, ...geminiSttModel(settings) };
    }
    case 'custom':
      return {
        provider,
        key,
        model: trimmed(settings.sttModel) || trimmed(settings.customSttModel),
        baseUrl: customBase(settings),
      };
    default:
      // Groq's speech-to-text model is fixed; the override is not consulted.
      return { provider, key, model: GROQ_STT_MODEL };
  }
}

export function resolveSttRoute(settings: EngineSettings): ProviderRoute | null {
  const p = pickProvider(settings, settings.sttProvider);
  if (p === 'openrouter') {
    // OpenRouter cannot transcribe: fall over to the first that can.
    if (!hasKey(settings, 'openrouter')) return null;
    const alt = (['groq', 'openai', 'gemini', 'custom'] as const).find((q) => hasKey(settings, q));
    return alt ? sttRouteFor(settings, alt, keyFor(settings, alt)) : null;
  }
  if (!isProviderId(p) || !hasKey(settings, p)) return null;
  return sttRouteFor(settings, p, keyFor(settings, p));
}

function chatRoute(
  settings: EngineSettings,
  preferred: string,
  ownModel: string,
  groqModel: string,
): ProviderRoute | null {
  const p = pickProvider(settings, preferred);
  if (!isProviderId(p) || !hasKey(settings, p)) return null;
  const key = keyFor(settings, p);
  const m = trimmed(ownModel);
  switch (p) {
    case 'groq':
      return { provider: p, key, model: groqModel };
    case 'openai':
      return { provider: p, key, model: m || trimmed(settings.openaiModel) || OPENAI_CHAT_DEFAULT };
    case 'gemini':
      return { provider: p, key, model: m || trimmed(settings.geminiModel) || GEMINI_DEFAULT };
    case 'openrouter':
      return {
        provider: p,
        key,
        model: m || trimmed(settings.openRouterModel) || OPENROUTER_CHAT_DEFAULT,
      };
    case 'custom':
      return {
        provider: p,
        key,
        model: m || trimmed(settings.customChatModel),
        baseUrl: customBase(settings),
      };
  }
}

export function resolveAssistantRoute(settings: EngineSettings): ProviderRoute | null {
  return chatRoute(settings, settings.f9Provider, settings.f9Model, GROQ_CHAT_MODEL);
}

export function resolveTransformRoute(settings: EngineSettings): ProviderRoute | null {
  return chatRoute(settings, settings.f10Provider, settings.f10Model, GROQ_CHAT_MODEL);
}

export function resolvePolishRoute(settings: EngineSettings): ProviderRoute | null {
  return chatRoute(settings, settings.polishProvider, settings.polishModel, GROQ_POLISH_MODEL);
}
