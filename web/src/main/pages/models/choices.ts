// The Models page's thirteen choice fields: how they are read from the
// settings, what an automatic save writes, and when a save would change
// nothing. Pure functions.
import {
  GEMINI_DEFAULT,
  OPENAI_CHAT_DEFAULT,
  OPENAI_STT_DEFAULT,
  OPENROUTER_CHAT_DEFAULT,
} from '../../engine/providers';
import type { Settings } from '../../data/settings';
import { API_KEY_FIELDS } from '../../data/settings';
import { LOCAL_PROVIDER } from '../../engine/local';

export const PROVIDER_CHOICES = [
  'sttProvider',
  'f9Provider',
  'f10Provider',
  'polishProvider',
] as const;
export const MODEL_CHOICES = ['sttModel', 'f9Model', 'f10Model', 'polishModel'] as const;
// Provider-wide model fields, each with the default a blank value takes:
// carried by the page without being shown, except the custom server's two
// (its card edits them).
export const CARRIED_DEFAULTS = {
  openaiModel: OPENAI_CHAT_DEFAULT,
  openaiTranscriptionModel: OPENAI_STT_DEFAULT,
  geminiModel: GEMINI_DEFAULT,
  geminiTranscriptionModel: '',
  openRouterModel: OPENROUTER_CHAT_DEFAULT,
  customSttModel: '',
  customChatModel: '',
} as const;

export type ProviderChoice = (typeof PROVIDER_CHOICES)[number];
export type ModelChoice = (typeof MODEL_CHOICES)[number];
export type ChoiceKey = ProviderChoice | ModelChoice | keyof typeof CARRIED_DEFAULTS;
export type Choices = Record<ChoiceKey, string>;

export const CHOICE_KEYS: readonly ChoiceKey[] = [
  ...PROVIDER_CHOICES,
  ...MODEL_CHOICES,
  ...(Object.keys(CARRIED_DEFAULTS) as (keyof typeof CARRIED_DEFAULTS)[]),
];

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export function choicesFromSettings(s: Settings): Choices {
  const general = str(s.aiProvider) || 'groq';
  const out = {} as Choices;
  for (const k of PROVIDER_CHOICES) out[k] = str(s[k]) || general;
  for (const k of MODEL_CHOICES) out[k] = str(s[k]);
  for (const [k, fallback] of Object.entries(CARRIED_DEFAULTS) as [
    keyof typeof CARRIED_DEFAULTS,
    string,
  ][])
    out[k] = typeof s[k] === 'string' ? s[k] : fallback;
  return out;
}

/** The settings an automatic save writes: the current ones with the choices. */
export function candidateSettings(current: Settings, c: Choices): Settings {
  const carried = {} as Record<keyof typeof CARRIED_DEFAULTS, string>;
  for (const [k, fallback] of Object.entries(CARRIED_DEFAULTS) as [
    keyof typeof CARRIED_DEFAULTS,
    string,
  ][])
    carried[k] = c[k].trim() || fallback;
  return {
    ...current,
    sttProvider: c.sttProvider,
    f9Provider: c.f9Provider,
    f10Provider: c.f10Provider,
    polishProvider: c.polishProvider,
    sttModel: c.sttModel.trim(),
    f9Model: c.f9Model.trim(),
    f10Model: c.f10Model.trim(),
    polishModel: c.polishModel.trim(),
    ...carried,
    // The general preference names a provider: "On this computer" leaves it.
    aiProvider: c.sttProvider === LOCAL_PROVIDER ? current.aiProvider : c.sttProvider,
  };
}

/** True when the candidate would store nothing new (the keys and the choice fields). */
export function sameAsStored(candidate: Settings, stored: Settings): boolean {
  return [...API_KEY_FIELDS, ...CHOICE_KEYS, 'aiProvider' as const].every(
    (k) => candidate[k] === stored[k],
  );
}
