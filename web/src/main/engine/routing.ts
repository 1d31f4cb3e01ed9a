// Which provider, model and key each job uses, decided from the settings
// alone at the moment of use (so a key added a moment ago is used by the very
// next session). Pure functions; no state.

import { type EngineSettings, PROVIDER_IDS, type ProviderId } from './settingsTypes';

export const GROQ_STT_MODEL = 'whisper-large-v3-turbo';
export const GROQ_CHAT_MODEL = 'openai/gpt-oss-120b';
export const GROQ_POLISH_MODEL = 'openai/gpt-oss-20b';
export const OPENAI_CHAT_DEFAULT = 'gpt-4o-mini';
export const OPENAI_STT_DEFAULT = 'gpt-4o-mini-transcribe';
export const GEMINI_DEFAULT = 'gemini-2.5-flash';
export const GEMINI_DEDICATED_STT_MODEL = 'gemini-3.5-transcribe';
export const GEMINI_DEDICATED_STT_LABEL = 'Gemini 3.5 Transcribe';
export const OPENROUTER_CHAT_DEFAULT = 'anthropic/claude-3.5-sonnet';

export interface ProviderRoute {
  provider: ProviderId;
  model: string;
  /** Trimmed, never empty. */
  key: string;
  /** Gemini speech-to-text only: the model is a dedicated transcription model. */
  dedicated?: boolean;
}

export interface ModelOption {
  id: string;
  label: string;
  description?: string;
}

export const GROQ_CHAT_MODELS: readonly ModelOption[] = [
  { id: 'openai/gpt-oss-120b', label: 'GPT-OSS 120B' },
  { id: 'openai/gpt-oss-20b', label: 'GPT-OSS 20B' },
];

export const OPENAI_CHAT_MODELS: readonly ModelOption[] = [
  { id: 'gpt-4o-mini', label: 'GPT-4o mini' },
  { id: 'gpt-4o', label: 'GPT-4o' },
  { id: 'gpt-4.1-mini', label: 'GPT-4.1 mini' },
  { id: 'gpt-4.1', label: 'GPT-4.1' },
];

export const OPENAI_STT_MODELS: readonly ModelOption[] = [
  {
    id: 'gpt-4o-mini-transcribe',
    label: 'GPT-4o mini Transcribe',
    description: 'Fast with strong accuracy',
  },
  { id: 'gpt-4o-transcribe', label: 'GPT-4o Transcribe', description: 'Most accurate' },
  { id: 'whisper-1', label: 'Whisper v2', description: 'Classic, inexpensive' },
];

export const GEMINI_MODELS: readonly ModelOption[] = [
  { id: 'gemini-2.5-flash', label: 'Gemini 2.5 Flash' },
  { id: 'gemini-2.5-pro', label: 'Gemini 2.5 Pro' },
  { id: 'gemini-2.0-flash', label: 'Gemini 2.0 Flash' },
];

/** Offered while no OpenRouter catalog is loaded. */
export const OPENROUTER_SUGGESTIONS: readonly ModelOption[] = [
  { id: 'anthropic/claude-3.5-sonnet', label: 'Claude 3.5 Sonnet' },
  { id: 'openai/gpt-4o', label: 'GPT-4o (via OpenRouter)' },
  { id: 'google/gemini-2.5-flash', label: 'Gemini 2.5 Flash (via OpenRouter)' },
  { id: 'meta-llama/llama-3.3-70b-instruct', label: 'Llama 3.3 70B' },
];

const LABELS: Record<ProviderId, string> = {
  groq: 'Groq',
  openai: 'ChatGPT',
  gemini: 'Gemini',
  openrouter: 'OpenRouter',
};

const KEY_FIELDS: Record<ProviderId, keyof EngineSettings> = {
  groq: 'groqApiKey',
  openai: 'openaiApiKey',
  gemini: 'geminiApiKey',
  openrouter: 'openRouterApiKey',
};

export function isProviderId(id: unknown): id is ProviderId {
  return typeof id === 'string' && (PROVIDER_IDS as readonly string[]).includes(id);
}

export function providerLabel(provider: string): string {
  return isProviderId(provider) ? LABELS[provider] : 'Groq';
}

export function modelLabel(id: string): string {
  return GROQ_CHAT_MODELS.find((m) => m.id === id)?.label ?? id;
}

function trimmed(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

export function keyFor(settings: EngineSettings, provider: string): string {
  return isProviderId(provider) ? trimmed(settings[KEY_FIELDS[provider]]) : '';
}

export function hasKey(settings: EngineSettings, provider: string): boolean {
  return keyFor(settings, provider) !== '';
}

/** The provider a job uses: its own choice, the general preference, then the first with a key. */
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
    const alt = (['groq', 'openai', 'gemini'] as const).find((q) => hasKey(settings, q));
    return alt ? sttRouteFor(settings, alt, keyFor(settings, alt)) : null;
  }
  const key = keyFor(settings, p);
  if (key === '' || !isProviderId(p)) return null;
  return sttRouteFor(settings, p, key);
}

function chatRoute(
  settings: EngineSettings,
  preferred: string,
  ownModel: string,
  groqModel: string,
): ProviderRoute | null {
  const p = pickProvider(settings, preferred);
  const key = keyFor(settings, p);
  if (key === '' || !isProviderId(p)) return null;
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
