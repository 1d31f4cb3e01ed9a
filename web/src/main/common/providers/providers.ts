// What the pages show about each provider: label, hint, key placeholder and
// the provider's page where keys are issued, and which settings field holds
// its key. Routing decisions stay in engine/providers/routing.
import {
  CLOUD_PROVIDER_IDS,
  PROVIDER_IDS,
  type CloudProviderId,
  type ProviderId,
} from '../../engine/providers';
import type { ApiKeyField } from '../../data/settings';

export { CLOUD_PROVIDER_IDS, PROVIDER_IDS, type CloudProviderId, type ProviderId };

export interface ProviderInfo {
  id: ProviderId;
  label: string;
  hint: string;
  keyPlaceholder: string;
  /** Where keys are issued; "" for the custom server (the user's own). */
  keyPage: string;
  keyField: ApiKeyField;
  /** The label of the provider's button in the assignments, when shorter than `label`. */
  short?: string;
}

export const PROVIDERS: Readonly<Record<ProviderId, ProviderInfo>> = Object.freeze({
  groq: {
    id: 'groq',
    label: 'Groq',
    hint: 'Whisper Turbo + GPT-OSS. Fast & free tier.',
    keyPlaceholder: 'gsk_…',
    keyPage: 'https://console.groq.com/keys',
    keyField: 'groqApiKey',
  },
  openai: {
    id: 'openai',
    label: 'ChatGPT',
    hint: 'GPT-4o + Whisper family. One key for both.',
    keyPlaceholder: 'sk-…',
    keyPage: 'https://platform.openai.com/api-keys',
    keyField: 'openaiApiKey',
  },
  gemini: {
    id: 'gemini',
    label: 'Gemini',
    hint: 'Gemini native audio + chat. Single key.',
    keyPlaceholder: 'AIza…',
    keyPage: 'https://aistudio.google.com/app/apikey',
    keyField: 'geminiApiKey',
  },
  openrouter: {
    id: 'openrouter',
    label: 'OpenRouter',
    hint: 'Route to 400+ models via one key. Chat only (STT via others).',
    keyPlaceholder: 'sk-or-…',
    keyPage: 'https://openrouter.ai/keys',
    keyField: 'openRouterApiKey',
  },
  custom: {
    id: 'custom',
    label: 'Custom (OpenAI-compatible)',
    short: 'Custom',
    hint: 'Your own server: a local speech server, LocalAI, Ollama, LM Studio or a company gateway.',
    keyPlaceholder: 'API key (optional)',
    keyPage: '',
    keyField: 'customApiKey',
  },
});

/** The page address shown after "Get a key at": host and path, no scheme. */
export function keyPageLabel(provider: ProviderId): string {
  return PROVIDERS[provider].keyPage.replace(/^https?:\/\//, '');
}
