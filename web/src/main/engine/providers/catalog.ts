// The OpenRouter catalog of text models (fetched, normalised, cached in the
// store file "openrouter-catalog.json") and the OpenRouter key lookup. Runs
// on the main page's event loop.

import { openRouterUrl } from './endpoints';

export interface CatalogModel {
  id: string;
  name: string;
  /** 0 when unknown. */
  contextLength: number;
  /** US dollars per million tokens; NaN when unknown (null in the JSON cache). */
  promptPer1M: number;
  completionPer1M: number;
  free: boolean;
  /** 0 when unreadable. */
  created: number;
}

export interface CatalogCache {
  updatedAt: number;
  models: CatalogModel[];
}

/**
 * The catalog's place in the host's key-value store: the value kept under
 * the store key "catalog" of "openrouter-catalog.json". save() stores and
 * saves the file; clear() empties the file and saves it.
 */
export interface CatalogStore {
  load(): Promise<unknown>;
  save(value: CatalogCache): Promise<void>;
  clear(): Promise<void>;
}

export interface KeyInfo {
  ok: boolean;
  label?: string;
  error?: string;
}

export const CATALOG_MAX_AGE_MS = 86_400_000;
const FREE_ROUTER_ID = 'openrouter/free';

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** A JSON number, or a string holding a decimal number; anything else NaN. */
function readNumber(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v.trim());
  return NaN;
}

/** One element of the provider's model list as a CatalogModel, or null. */
export function normaliseCatalogModel(raw: unknown): CatalogModel | null {
  if (!isRecord(raw)) return null;
  const id = raw.id;
  if (typeof id !== 'string' || id === '') return null;
  const arch = raw.architecture;
  const out = isRecord(arch) ? arch.output_modalities : undefined;
  if (!Array.isArray(out) || out.length !== 1 || out[0] !== 'text') return null;
  const pricing = isRecord(raw.pricing) ? raw.pricing : {};
  const prompt = readNumber(pricing.prompt);
  const completion = readNumber(pricing.completion);
  const context = readNumber(raw.context_length);
  const created = readNumber(raw.created);
  return {
    id,
    name: typeof raw.name === 'string' && raw.name.trim() !== '' ? raw.name.trim() : id,
    contextLength: Number.isFinite(context) ? context : 0,
    promptPer1M: prompt * 1_000_000,
    completionPer1M: completion * 1_000_000,
    free: prompt === 0 && completion === 0,
    created: Number.isFinite(created) ? created : 0,
  };
}

function rank(m: CatalogModel): number {
  if (m.id === FREE_ROUTER_ID) return 0;
  return m.free ? 1 : 2;
}

/** Normalised text models: the free router first, then free models, then the rest, by name. */
export function normaliseCatalog(list: readonly unknown[]): CatalogModel[] {
  const models: CatalogModel[] = [];
  for (const raw of list) {
    const m = normaliseCatalogModel(raw);
    if (m) models.push(m);
  }
  return models.sort((a, b) => rank(a) - rank(b) || a.name.localeCompare(b.name));
}

export async function fetchCatalog(): Promise<CatalogModel[]> {
  const res = await fetch(openRouterUrl('/api/v1/models?output_modalities=text'));
  if (!res.ok) throw new Error(`Models error ${res.status}`);
  let body: unknown;
  try {
    body = await res.json();
  } catch {
    body = undefined;
  }
  const data = isRecord(body) ? body.data : undefined;
  if (!Array.isArray(data)) throw new Error('Models returned no list');
  return normaliseCatalog(data);
}

function priceFromCache(v: unknown): number {
  return typeof v === 'number' ? v : NaN;
}

/** The cached catalog, or null when there is none usable. */
export async function readCatalog(store: CatalogStore): Promise<CatalogCache | null> {
  let value: unknown;
  try {
    value = await store.load();
  } catch {
    return null;
  }
  if (!isRecord(value) || !Array.isArray(value.models)) return null;
  const updatedAt = value.updatedAt;
  if (typeof updatedAt !== 'number' || updatedAt === 0 || !Number.isFinite(updatedAt)) return null;
  // Unknown prices were written as null; they read back as NaN.
  const models = value.models.filter(isRecord).map(
    (m) =>
      ({
        ...m,
        promptPer1M: priceFromCache(m.promptPer1M),
        completionPer1M: priceFromCache(m.completionPer1M),
      }) as CatalogModel,
  );
  return { updatedAt, models };
}

export async function writeCatalog(store: CatalogStore, cache: CatalogCache): Promise<void> {
  try {
    await store.save(cache);
  } catch {
    // A cache that failed to save is fetched again next time.
  }
}

export async function clearCatalog(store: CatalogStore): Promise<void> {
  try {
    await store.clear();
  } catch {
    // Nothing to do: the wipe goes on.
  }
}

/** Older than 24 hours (exactly 24 hours is still fresh), or never fetched. */
export function isCatalogStale(updatedAt: number | null | undefined, now: number): boolean {
  if (!updatedAt) return true;
  return now - updatedAt > CATALOG_MAX_AGE_MS;
}

const NETWORK_ERROR = 'Network error';

// The provider's answer per trimmed key, refusals included, for the life of
// the page. A request that got no answer at all is not remembered: it says
// nothing about the key, and remembering it would keep reporting the outage
// after the connection is back.
const keyLookups = new Map<string, Promise<KeyInfo>>();

export function lookupOpenRouterKey(key: string): Promise<KeyInfo> {
  const k = key.trim();
  if (k === '') return Promise.resolve({ ok: false, error: 'Empty key' });
  const known = keyLookups.get(k);
  if (known) return known;
  const pending = requestKeyInfo(k).then((info) => {
    if (info.error === NETWORK_ERROR) keyLookups.delete(k);
    return info;
  });
  keyLookups.set(k, pending);
  return pending;
}

async function requestKeyInfo(key: string): Promise<KeyInfo> {
  let res: Response;
  try {
    res = await fetch(openRouterUrl('/api/v1/auth/key'), {
      headers: { Authorization: `Bearer ${key}` },
    });
  } catch {
    return { ok: false, error: NETWORK_ERROR };
  }
  if (res.status === 401 || res.status === 403) return { ok: false, error: 'Invalid key' };
  if (!res.ok) return { ok: false, error: `Error ${res.status}` };
  let body: unknown;
  try {
    body = await res.json();
  } catch {
    body = undefined;
  }
  const data = isRecord(body) ? body.data : undefined;
  const label = isRecord(data) ? data.label : undefined;
  return typeof label === 'string' && label !== '' ? { ok: true, label } : { ok: true };
}
