// Where a job's speech becomes text: a cloud provider (by the provider
// routing), the offline engine on this computer, or nowhere, with the reason
// the user is shown. Offline is used when the user chose "On this computer"
// for Voice-to-Text, or when no key can transcribe and the dictation
// language is one the engine understands. Pure.
import { englishName, AUTO_DETECT, dictationLanguage } from '../text/languages';
import { resolveSttRoute, type ProviderRoute } from '../providers/routing';
import type { EngineSettings } from '../providers/settingsTypes';

/** The `sttProvider` value of "On this computer". */
export const LOCAL_PROVIDER = 'local';
export const LOCAL_PROVIDER_LABEL = 'On this computer';
export const NO_VOICE_KEY = 'Add an API key for voice in Models';

export interface LocalEngineInfo {
  available: boolean;
  /** Why not, when not available. */
  reason?: string;
  /** ISO 639-1 codes the engine understands. */
  languages: readonly string[];
}

export type VoiceRoute =
  { kind: 'cloud'; route: ProviderRoute } | { kind: 'local' } | { kind: 'none'; message: string };

export function offlineLanguageMessage(language: string): string {
  const name = englishName(language) ?? language;
  return `Offline dictation is English only — add a key in Models for ${name}`;
}

function understands(local: LocalEngineInfo, language: string): boolean {
  return language === AUTO_DETECT
    ? local.languages.includes('en')
    : local.languages.includes(language);
}

export function resolveVoiceRoute(settings: EngineSettings, local: LocalEngineInfo): VoiceRoute {
  const language = dictationLanguage(settings.dictationLanguage);
  const chosen = settings.sttProvider === LOCAL_PROVIDER;
  // Chosen on purpose (privacy, no network): never sent to a provider.
  if (chosen && !local.available)
    return { kind: 'none', message: local.reason || 'Offline dictation is not available here' };
  if (chosen && !understands(local, language))
    return { kind: 'none', message: offlineLanguageMessage(language) };
  if (chosen) return { kind: 'local' };
  const cloud = resolveSttRoute(settings);
  if (cloud) return { kind: 'cloud', route: cloud };
  if (!local.available) return { kind: 'none', message: NO_VOICE_KEY };
  if (!understands(local, language))
    return { kind: 'none', message: offlineLanguageMessage(language) };
  return { kind: 'local' };
}

/** The provider a record names: the cloud provider's id, or "local". */
export function voiceProvider(route: VoiceRoute): string {
  return route.kind === 'cloud' ? route.route.provider : LOCAL_PROVIDER;
}
