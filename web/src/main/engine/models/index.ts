// The model tables of every provider and what they say about one model id:
// its entry, whether it is current, retiring (with the date) or retired (with
// its replacement), the provider's current default for a job, and the
// choices to offer. Pure functions of the tables, a time and, where given,
// the provider's live list (live.ts) and the ids a provider refused as
// unknown this run. Main page event loop.
import type { ProviderId } from '../providers/settingsTypes';
import { CUSTOM_MODELS } from './custom';
import { GEMINI_MODELS_TABLE } from './gemini';
import { GROQ_MODELS } from './groq';
import { OPENAI_MODELS } from './openai';
import { OPENROUTER_MODELS } from './openrouter';
import { servesUse, type ModelEntry, type ModelUse, type ProviderModelTable } from './table';

export type { ModelEntry, ModelKind, ModelUse, ProviderModelTable } from './table';
export { servesUse } from './table';
export { useLiveModels, type LiveList } from './live';

export const MODEL_TABLES: Readonly<Record<ProviderId, ProviderModelTable>> = {
  groq: GROQ_MODELS,
  openai: OPENAI_MODELS,
  gemini: GEMINI_MODELS_TABLE,
  openrouter: OPENROUTER_MODELS,
  custom: CUSTOM_MODELS,
};

/** One model of a provider's live list; `shutdown` as "YYYY-MM-DD" when announced. */
export interface LiveModel {
  id: string;
  shutdown?: string;
}

export type ModelStatus =
  | { state: 'current' }
  /** Not in the table and not in a live list: a custom id, left alone. */
  | { state: 'unknown' }
  /** The provider's live list does not name it (the key may lack access). */
  | { state: 'unlisted' }
  | { state: 'retiring'; on: string }
  | { state: 'retired'; replacement: string };

/** What is known of a model besides the table: the live list and ids refused this run. */
export interface ModelKnowledge {
  live?: readonly LiveModel[] | null;
  gone?: ReadonlySet<string>;
}

function tableOf(provider: string): ProviderModelTable | undefined {
  return (MODEL_TABLES as Record<string, ProviderModelTable | undefined>)[provider];
}

export function modelEntry(provider: string, id: string): ModelEntry | undefined {
  return tableOf(provider)?.models.find((m) => m.id === id);
}

/** Midnight UTC at the start of the shutdown day: from then on the model is gone. */
export function shutdownTime(date: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : NaN;
}

export function isPast(date: string | undefined, now: number): boolean {
  return date !== undefined && shutdownTime(date) <= now;
}

/** The provider's current default for a job (transcription falls back to chat). */
export function defaultModel(provider: string, use: ModelUse): string {
  const t = tableOf(provider);
  if (!t) return '';
  return use === 'transcription' ? (t.defaults.transcription ?? t.defaults.chat) : t.defaults.chat;
}

/**
 * The model to use instead of `id`: the table's replacement (followed while
 * that one is retired too), else the provider's current default for the job.
 */
export function replacementFor(
  provider: string,
  id: string,
  use: ModelUse,
  now: number,
  gone?: ReadonlySet<string>,
): string {
  let next = id;
  for (let hops = 0; hops < 5; hops++) {
    const entry = modelEntry(provider, next);
    if (!entry?.replacement || entry.replacement === next) break;
    next = entry.replacement;
    const after = modelEntry(provider, next);
    if (!isPast(after?.shutdown, now) && !gone?.has(next)) return next;
  }
  return defaultModel(provider, use);
}

/** The shutdown date of a model: the live list's when it gives one, else the table's. */
function shutdownOf(entry: ModelEntry | undefined, listed: LiveModel | undefined) {
  return listed?.shutdown ?? entry?.shutdown;
}

export function modelStatus(
  provider: string,
  id: string,
  use: ModelUse,
  now: number,
  known: ModelKnowledge = {},
): ModelStatus {
  const entry = modelEntry(provider, id);
  const listed = known.live?.find((m) => m.id === id);
  const shutdown = shutdownOf(entry, listed);
  if (known.gone?.has(id) || isPast(shutdown, now)) {
    return { state: 'retired', replacement: replacementFor(provider, id, use, now, known.gone) };
  }
  if (shutdown !== undefined) return { state: 'retiring', on: shutdown };
  if (known.live && known.live.length > 0 && !listed) return { state: 'unlisted' };
  return entry ? { state: 'current' } : { state: 'unknown' };
}

/** The table's choices for a job that are not retired at `now`, in table order. */
export function offeredModels(provider: string, use: ModelUse, now: number): ModelEntry[] {
  return (tableOf(provider)?.models ?? []).filter(
    (m) => servesUse(m, use) && !isPast(m.shutdown, now),
  );
}

/** Whether the transcription endpoint takes a `keywords` list for this model. */
export function takesKeywords(provider: string, id: string): boolean {
  return modelEntry(provider, id)?.keywords === true;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "2027-01-14" as "14 Jan 2027"; anything else as it is. */
export function formatShutdownDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  return `${Number(m[3])} ${MONTHS[Number(m[2]) - 1] ?? m[2]} ${m[1]}`;
}
