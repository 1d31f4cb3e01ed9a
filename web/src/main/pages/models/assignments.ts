// The four assignment cards and the model buttons each provider offers.
import type { ProviderId } from '../../common/providers';
import {
  GROQ_CHAT_MODEL,
  GROQ_POLISH_MODEL,
  GROQ_STT_MODEL,
  modelOptions,
  type ModelOption,
} from '../../engine/providers';
import type { ModelChoice, ProviderChoice } from './choices';

export interface Assignment {
  title: string;
  info: string;
  providerKey: ProviderChoice;
  modelKey: ModelChoice;
  providers: readonly ProviderId[];
  groqModel: string;
  speech: boolean;
}

const CHAT_PROVIDERS: readonly ProviderId[] = ['groq', 'openai', 'gemini', 'openrouter', 'custom'];

export const ASSIGNMENTS: readonly Assignment[] = [
  {
    title: 'Voice-to-Text',
    info: 'Transcribes your speech before any other step. Fastest path.',
    providerKey: 'sttProvider',
    modelKey: 'sttModel',
    providers: ['groq', 'openai', 'gemini', 'custom'],
    groqModel: GROQ_STT_MODEL,
    speech: true,
  },
  {
    title: 'F9 — Ask AI',
    info: 'Voice to AI: your question + conversation history.',
    providerKey: 'f9Provider',
    modelKey: 'f9Model',
    providers: CHAT_PROVIDERS,
    groqModel: GROQ_CHAT_MODEL,
    speech: false,
  },
  {
    title: 'F10 — Transform selection',
    info: 'Rewrites the selected text by your spoken instruction.',
    providerKey: 'f10Provider',
    modelKey: 'f10Model',
    providers: CHAT_PROVIDERS,
    groqModel: GROQ_CHAT_MODEL,
    speech: false,
  },
  {
    title: 'Grammar Polish',
    info: 'F8 cleanup when the dictionary toggle is on (self-corrections, mail layout).',
    providerKey: 'polishProvider',
    modelKey: 'polishModel',
    providers: CHAT_PROVIDERS,
    groqModel: GROQ_POLISH_MODEL,
    speech: false,
  },
];

/**
 * The model buttons of openai and gemini, from the providers' tables with
 * retired models left out; none for groq (fixed) and openrouter (picker).
 */
export function modelButtons(
  provider: string,
  speech: boolean,
  now = Date.now(),
): readonly ModelOption[] {
  if (provider !== 'openai' && provider !== 'gemini') return [];
  return modelOptions(provider, speech ? 'transcription' : 'chat', now);
}

/** Model count a connected provider card shows (OpenRouter: the catalog's). */
export const MODEL_COUNTS: Record<Exclude<ProviderId, 'openrouter' | 'custom'>, number> = {
  groq: 2,
  openai: new Set(
    [...modelButtons('openai', true), ...modelButtons('openai', false)].map((m) => m.id),
  ).size,
  gemini: modelButtons('gemini', true).length,
};
