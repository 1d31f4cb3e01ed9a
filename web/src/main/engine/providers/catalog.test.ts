import { describe, expect, it } from 'vitest';
import { withFakeProviders } from '../testing/useFakeProviders';
import {
  type CatalogCache,
  type CatalogStore,
  clearCatalog,
  fetchCatalog,
  isCatalogStale,
  lookupOpenRouterKey,
  normaliseCatalog,
  readCatalog,
  writeCatalog,
} from './catalog';
import { requestModelList } from './endpoints';

const server = withFakeProviders();

const model = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  name: id.toUpperCase(),
  context_length: 1000,
  created: 5,
  pricing: { prompt: '0.000001', completion: '0.000002' },
  architecture: { output_modalities: ['text'] },
  ...over,
});

describe('catalog', () => {
  it('normalises, drops non-text models and sorts: free router, free, rest by name', () => {
    const list = normaliseCatalog([
      model('b/paid', { name: '  Beta  ' }),
      model('z/free', { name: 'Zed', pricing: { prompt: '0', completion: 0 } }),
      model('a/paid', { name: 'alpha', context_length: 'n/a', created: '17' }),
      model('openrouter/free', { name: 'Router', pricing: { prompt: '0', completion: '0' } }),
      model('img', { architecture: { output_modalities: ['text', 'image'] } }),
      model('noarch', { architecture: null }),
      model(''),
      model('odd', { name: '', pricing: { prompt: 'abc', completion: true } }),
      'junk',
    ]);
    expect(list.map((m) => m.id)).toEqual(['openrouter/free', 'z/free', 'a/paid', 'b/paid', 'odd']);
    expect(list[2]).toEqual({
      id: 'a/paid',
      name: 'alpha',
      contextLength: 0,
      promptPer1M: 1,
      completionPer1M: 2,
      free: false,
      created: 17,
    });
    expect(list[3].name).toBe('Beta');
    expect(list[4]).toMatchObject({ name: 'odd', free: false });
    expect(list[4].promptPer1M).toBeNaN();
  });

  it('fetches the text-model list without authorization', async () => {
    const list = await fetchCatalog();
    expect(list.map((m) => m.id)).toEqual([
      'openrouter/free',
      'meta-llama/llama-3.3-70b-instruct:free',
      'anthropic/claude-3.5-sonnet',
    ]);
    const [req] = server.fake.received();
    expect(req.path).toBe('/api/v1/models');
    expect(req.query).toEqual({ output_modalities: 'text' });
    expect(req.headers.authorization).toBeUndefined();
  });

  it.each([
    [{ status: 503, body: 'down' }, 'Models error 503'],
    [{ json: { data: {} } }, 'Models returned no list'],
    [{ body: 'not json' }, 'Models returned no list'],
  ])('fails: %j', async (answer, message) => {
    server.fake.script({ path: '/api/v1/models', ...answer });
    await expect(fetchCatalog()).rejects.toThrow(message);
  });

  it('cache: written, read back with unknown prices as NaN, rejected when unusable, cleared', async () => {
    let stored: unknown;
    const store: CatalogStore = {
      load: async () => stored,
      save: async (v) => {
        stored = JSON.parse(JSON.stringify(v)); // the file keeps JSON only
      },
      clear: async () => {
        stored = undefined;
      },
    };
    const cache: CatalogCache = {
      updatedAt: 42,
      models: normaliseCatalog([model('x', { pricing: {} })]),
    };
    await writeCatalog(store, cache);
    const back = await readCatalog(store);
    expect(back?.updatedAt).toBe(42);
    expect(back?.models[0].promptPer1M).toBeNaN();
    for (const bad of [
      undefined,
      null,
      { updatedAt: 0, models: [] },
      { updatedAt: 5 },
      { models: [] },
    ]) {
      stored = bad;
      expect(await readCatalog(store)).toBeNull();
    }
    const failing: CatalogStore = {
      load: () => Promise.reject(new Error('io')),
      save: () => Promise.reject(new Error('io')),
      clear: () => Promise.reject(new Error('io')),
    };
    expect(await readCatalog(failing)).toBeNull();
    await expect(writeCatalog(failing, cache)).resolves.toBeUndefined();
    await expect(clearCatalog(failing)).resolves.toBeUndefined();
    stored = cache;
    await clearCatalog(store);
    expect(await readCatalog(store)).toBeNull();
  });

  it('is stale after more than 24 hours', () => {
    const day = 86_400_000;
    expect(isCatalogStale(1000, 1000 + day)).toBe(false);
    expect(isCatalogStale(1000, 1001 + day)).toBe(true);
    expect(isCatalogStale(0, 5)).toBe(true);
    expect(isCatalogStale(undefined, 5)).toBe(true);
  });
});

describe('model-list requests of the key checks', () => {
  it.each([
    ['groq', 'k', '/openai/v1/models', 200],
    ['openai', 'invalid-k', '/v1/models', 401],
    ['gemini', 'a+b', '/v1beta/models', 200],
    ['gemini', 'invalid', '/v1beta/models', 400],
  ] as const)('%s with %s', async (provider, key, path, status) => {
    const res = await requestModelList(provider, key);
    expect(res.status).toBe(status);
    const [req] = server.fake.received();
    expect(req.path).toBe(path);
    if (provider === 'gemini') {
      expect(req.query).toEqual({ key });
      expect(req.headers.authorization).toBeUndefined();
    } else {
      expect(req.headers.authorization).toBe(`Bearer ${key}`);
    }
  });
});

describe('lookupOpenRouterKey', () => {
  it('reports the label and remembers answers per trimmed key, failures included', async () => {
    server.fake.script([
      { path: '/api/v1/auth/key', json: { data: { label: 'work' } } },
      { path: '/api/v1/auth/key', status: 500, body: 'oops' },
    ]);
    expect(await lookupOpenRouterKey(' sk-or-1 ')).toEqual({ ok: true, label: 'work' });
    expect(await lookupOpenRouterKey('sk-or-1')).toEqual({ ok: true, label: 'work' });
    expect(await lookupOpenRouterKey('sk-or-2')).toEqual({ ok: false, error: 'Error 500' });
    expect(await lookupOpenRouterKey('sk-or-2')).toEqual({ ok: false, error: 'Error 500' });
    const reqs = server.fake.received();
    expect(reqs.map((r) => r.headers.authorization)).toEqual(['Bearer sk-or-1', 'Bearer sk-or-2']);
  });

  it.each([
    [{ status: 401 }, { ok: false, error: 'Invalid key' }],
    [{ status: 403 }, { ok: false, error: 'Invalid key' }],
    [{ json: { data: { label: '' } } }, { ok: true }],
    [{ json: {} }, { ok: true }],
  ])('%j', async (answer, info) => {
    const key = `k-${JSON.stringify(answer)}`;
    server.fake.script({ path: '/api/v1/auth/key', ...answer });
    expect(await lookupOpenRouterKey(key)).toEqual(info);
  });

  it('empty key; a network failure is reported but not remembered', async () => {
    expect(await lookupOpenRouterKey('   ')).toEqual({ ok: false, error: 'Empty key' });
    const { setProviderOrigins, providerOrigins } = await import('../../../shared/config');
    const saved = providerOrigins().openrouter;
    setProviderOrigins({ openrouter: 'http://127.0.0.1:1' });
    try {
      expect(await lookupOpenRouterKey('sk-or-9')).toEqual({ ok: false, error: 'Network error' });
    } finally {
      setProviderOrigins({ openrouter: saved });
    }
    expect(server.fake.received()).toEqual([]);
    // No answer is not remembered: once the provider is reachable the key is asked about.
    expect(await lookupOpenRouterKey('sk-or-9')).toEqual({ ok: true, label: 'fake-key' });
  });
});
