// The providers' own model lists, read with the user's key: OpenAI's
// GET /v1/models (with `shutdown_date` per model), Groq's OpenAI-compatible
// GET /openai/v1/models, Gemini's GET /v1beta/models (paged). Cached in the
// store file "provider-models.json" like the OpenRouter catalog, refreshed
// when the Models page opens and otherwise at most once a day. A failed
// look-up changes nothing. OpenRouter's live list is its catalog (catalog.ts).
// Main page event loop; one look-up per provider at a time.
import { create } from 'zustand';
import { chatApiBase, geminiUrl } from '../providers/endpoints';
import type { ProviderId } from '../providers/settingsTypes';
import type { LiveModel } from './index';

export type ListedProvider = 'groq' | 'openai' | 'gemini';
export const LISTED_PROVIDERS: readonly ListedProvider[] = ['groq', 'openai', 'gemini'];

export interface LiveList {
  updatedAt: number;
  models: LiveModel[];
}

export type LiveLists = Partial<Record<ListedProvider, LiveList>>;

/** The cache's place in the host's store: the lists kept under one key of one file. */
export interface LiveListStore {
  load(): Promise<unknown>;
  save(value: LiveLists): Promise<void>;
}

export const LIVE_LIST_MAX_AGE_MS = 86_400_000;
// Gemini pages its list; a handful of pages holds every model it has offered.
const GEMINI_PAGE_SIZE = 1000;
const GEMINI_MAX_PAGES = 5;

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** `data` of an OpenAI-compatible list; `shutdown_date` kept when it is a "YYYY-MM-DD" string. */
export function readOpenAiList(body: unknown): LiveModel[] | null {
  const data = isRecord(body) ? body.data : undefined;
  if (!Array.isArray(data)) return null;
  const out: LiveModel[] = [];
  for (const m of data) {
    if (!isRecord(m) || typeof m.id !== 'string' || m.id === '') continue;
    const d = m.shutdown_date;
    out.push(typeof d === 'string' && DATE.test(d) ? { id: m.id, shutdown: d } : { id: m.id });
  }
  return out;
}

/** `models` of a Gemini list page, "models/" taken off each name. */
export function readGeminiPage(body: unknown): { models: LiveModel[]; next?: string } | null {
  const models = isRecord(body) ? body.models : undefined;
  if (!Array.isArray(models)) return null;
  const out: LiveModel[] = [];
  for (const m of models) {
    const name = isRecord(m) ? m.name : undefined;
    if (typeof name !== 'string') continue;
    const id = name.replace(/^models\//, '');
    if (id !== '') out.push({ id });
  }
  const token = isRecord(body) ? body.nextPageToken : undefined;
  return typeof token === 'string' && token !== '' ? { models: out, next: token } : { models: out };
}

async function getJson(url: string, init?: RequestInit): Promise<unknown> {
  const res = await fetch(url, init);
  if (!res.ok) throw new Error(`Model list error ${res.status}`);
  return res.json();
}

/** The provider's list for this key; fails on any error, network or answer. */
export async function fetchLiveModels(provider: ListedProvider, key: string): Promise<LiveModel[]> {
  if (provider === 'gemini') {
    const all: LiveModel[] = [];
    let token: string | undefined;
    for (let page = 0; page < GEMINI_MAX_PAGES; page++) {
      const paging = `&pageSize=${GEMINI_PAGE_SIZE}${token ? `&pageToken=${encodeURIComponent(token)}` : ''}`;
      const read = readGeminiPage(await getJson(geminiUrl('/v1beta/models', key) + paging));
      if (!read) throw new Error('Model list returned no list');
      all.push(...read.models);
      token = read.next;
      if (!token) break;
    }
    return all;
  }
  const list = readOpenAiList(
    await getJson(`${chatApiBase(provider)}/models`, {
      headers: { Authorization: `Bearer ${key}` },
    }),
  );
  if (!list) throw new Error('Model list returned no list');
  return list;
}

/** The cached lists that are readable; nothing for any that is not. */
export async function readLiveLists(store: LiveListStore): Promise<LiveLists> {
  let value: unknown;
  try {
    value = await store.load();
  } catch {
    return {};
  }
  const out: LiveLists = {};
  if (!isRecord(value)) return out;
  for (const p of LISTED_PROVIDERS) {
    const l = value[p];
    if (!isRecord(l) || typeof l.updatedAt !== 'number' || !l.updatedAt) continue;
    const models = readOpenAiList({
      data: Array.isArray(l.models) ? l.models.map(cachedAsWire) : null,
    });
    if (models) out[p] = { updatedAt: l.updatedAt, models };
  }
  return out;
}

// A cached LiveModel in the wire form readOpenAiList checks.
function cachedAsWire(m: unknown): unknown {
  return isRecord(m) ? { id: m.id, shutdown_date: m.shutdown } : m;
}

export function isLiveListStale(list: LiveList | undefined, now: number): boolean {
  return !list || now - list.updatedAt > LIVE_LIST_MAX_AGE_MS;
}

interface LiveModelsState {
  lists: LiveLists;
  loading: Partial<Record<ListedProvider, boolean>>;
}

/** The live lists in memory, for the Models page and the stored-choice checks. */
export const useLiveModels = create<LiveModelsState>(() => ({ lists: {}, loading: {} }));

export function liveModelsOf(provider: ProviderId): readonly LiveModel[] | undefined {
  return (useLiveModels.getState().lists as Record<string, LiveList | undefined>)[provider]?.models;
}

/**
 * Reads the list of each provider in `keys` whose list is missing or stale
 * (every one when `force`), one look-up per provider at a time. A success
 * replaces that provider's list and is cached; a failure changes nothing.
 * Resolves with the providers whose list was replaced.
 */
export async function refreshLiveLists(
  store: LiveListStore,
  keys: Partial<Record<ListedProvider, string>>,
  { force = false, now = Date.now }: { force?: boolean; now?: () => number } = {},
): Promise<ListedProvider[]> {
  const done = await Promise.all(
    LISTED_PROVIDERS.map(async (p) => {
      const key = keys[p]?.trim() ?? '';
      const state = useLiveModels.getState();
      if (key === '' || state.loading[p]) return null;
      if (!force && !isLiveListStale(state.lists[p], now())) return null;
      useLiveModels.setState((s) => ({ loading: { ...s.loading, [p]: true } }));
      try {
        const models = await fetchLiveModels(p, key);
        useLiveModels.setState((s) => ({
          lists: { ...s.lists, [p]: { updatedAt: now(), models } },
        }));
        return p;
      } catch {
        return null;
      } finally {
        useLiveModels.setState((s) => ({ loading: { ...s.loading, [p]: false } }));
      }
    }),
  );
  const replaced = done.filter((p): p is ListedProvider => p !== null);
  if (replaced.length) {
    try {
      await store.save(useLiveModels.getState().lists);
    } catch {
      // Read again next time.
    }
  }
  return replaced;
}
