// Stored model choices moved off retired models: each settings field that
// names a model is read against its provider's table, live list and the ids
// refused this run; a retired one is replaced by its replacement. Custom ids
// nobody knows, and models that only have a shutdown date ahead, stay.
// Pure; the caller stores the result and tells the user (store/modelChoices).
import { PROVIDER_IDS, type EngineSettings, type ProviderId } from '../providers/settingsTypes';
import { modelStatus, type LiveModel, type ModelUse } from './index';

type ModelField =
  | 'openaiModel'
  | 'openaiTranscriptionModel'
  | 'geminiModel'
  | 'geminiTranscriptionModel'
  | 'openRouterModel'
  | 'sttModel'
  | 'f9Model'
  | 'f10Model'
  | 'polishModel';

export interface ModelChange {
  field: ModelField;
  provider: ProviderId;
  from: string;
  to: string;
}

export interface ModelFacts {
  now: number;
  live?: Partial<Record<ProviderId, readonly LiveModel[]>>;
  gone?: Partial<Record<ProviderId, ReadonlySet<string>>>;
}

const PROVIDER_FIELDS: ReadonlyArray<[ModelField, ProviderId, ModelUse]> = [
  ['openaiModel', 'openai', 'chat'],
  ['openaiTranscriptionModel', 'openai', 'transcription'],
  ['geminiModel', 'gemini', 'chat'],
  ['geminiTranscriptionModel', 'gemini', 'transcription'],
  ['openRouterModel', 'openrouter', 'chat'],
];

// A job's model belongs to the job's chosen provider (the general one when
// unset), as the Models page shows it.
const JOB_FIELDS: ReadonlyArray<[ModelField, keyof EngineSettings, ModelUse]> = [
  ['sttModel', 'sttProvider', 'transcription'],
  ['f9Model', 'f9Provider', 'chat'],
  ['f10Model', 'f10Provider', 'chat'],
  ['polishModel', 'polishProvider', 'chat'],
];

function asProvider(v: unknown): ProviderId | null {
  return typeof v === 'string' && (PROVIDER_IDS as readonly string[]).includes(v)
    ? (v as ProviderId)
    : null;
}

export function migrateModelChoices<S extends EngineSettings>(
  settings: S,
  facts: ModelFacts,
): { settings: S; changes: ModelChange[] } {
  const fields: Array<[ModelField, ProviderId, ModelUse]> = [...PROVIDER_FIELDS];
  for (const [field, providerField, use] of JOB_FIELDS) {
    const p = asProvider(settings[providerField]) ?? asProvider(settings.aiProvider);
    if (p) fields.push([field, p, use]);
  }
  const changes: ModelChange[] = [];
  const next = { ...settings };
  for (const [field, provider, use] of fields) {
    const value = typeof settings[field] === 'string' ? settings[field].trim() : '';
    if (value === '') continue;
    const status = modelStatus(provider, value, use, facts.now, {
      live: facts.live?.[provider],
      gone: facts.gone?.[provider],
    });
    if (status.state !== 'retired' || status.replacement === value) continue;
    next[field] = status.replacement;
    changes.push({ field, provider, from: value, to: status.replacement });
  }
  return { settings: changes.length ? next : settings, changes };
}

/** One line telling what moved, each retired model once: "Retired models replaced: a → b, c → d". */
export function modelChangeNotice(changes: readonly ModelChange[]): string {
  const pairs: string[] = [];
  for (const c of changes) {
    const pair = `${c.from} → ${c.to}`;
    if (!pairs.includes(pair)) pairs.push(pair);
  }
  if (pairs.length === 0) return '';
  return `${pairs.length === 1 ? 'Retired model replaced' : 'Retired models replaced'}: ${pairs.join(', ')}`;
}
