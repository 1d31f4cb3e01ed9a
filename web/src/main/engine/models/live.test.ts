// The providers' model lists read in their own wire formats from the fake
// providers, and the refresh rules: stale or forced only, a failure changes
// nothing, a success is cached.
import { beforeEach, describe, expect, it } from 'vitest';
import { withFakeProviders } from '../testing/useFakeProviders';
import {
  fetchLiveModels,
  readLiveLists,
  refreshLiveLists,
  useLiveModels,
  type LiveListStore,
  type LiveLists,
} from './live';

const server = withFakeProviders();

function memoryStore(initial?: unknown): LiveListStore & { value: unknown } {
  const store = {
    value: initial,
    load: async () => store.value,
    save: async (v: LiveLists) => {
      store.value = JSON.parse(JSON.stringify(v));
    },
  };
  return store;
}

beforeEach(() => useLiveModels.setState({ lists: {}, loading: {} }));

describe('reading the lists', () => {
  it('OpenAI with shutdown dates, Groq and Gemini (paged) by id', async () => {
    const openai = await fetchLiveModels('openai', 'sk');
    expect(openai).toContainEqual({ id: 'gpt-4o-mini', shutdown: '2027-01-14' });
    expect(openai).toContainEqual({ id: 'gpt-6-luna' });
    expect(await fetchLiveModels('groq', 'gsk')).toContainEqual({ id: 'openai/gpt-oss-120b' });

    server.fake.models({
      provider: 'gemini',
      listed: Array.from({ length: 1200 }, (_, i) => `gemini-x-${i}`),
    });
    const gemini = await fetchLiveModels('gemini', 'AIza');
    expect(gemini).toHaveLength(1200);
    expect(gemini[0]).toEqual({ id: 'gemini-x-0' });
    const pages = server.fake.received().filter((r) => r.path === '/v1beta/models');
    expect(pages.map((r) => r.query.pageToken ?? '')).toEqual(['', '1000']);
    expect(pages[0].query.key).toBe('AIza');
  });

  it('a refused key fails the look-up', async () => {
    await expect(fetchLiveModels('openai', 'invalid')).rejects.toThrow('Model list error 401');
  });
});

describe('refreshing', () => {
  const HOUR = 3_600_000;

  it('a fresh cached list is not read again unless forced; a stale one is', async () => {
    const store = memoryStore({
      openai: { updatedAt: Date.now() - HOUR, models: [{ id: 'old' }] },
      groq: { updatedAt: Date.now() - 25 * HOUR, models: [{ id: 'older' }] },
    });
    useLiveModels.setState({ lists: await readLiveLists(store) });
    expect(await refreshLiveLists(store, { openai: 'sk', groq: 'gsk' })).toEqual(['groq']);
    expect(await refreshLiveLists(store, { openai: 'sk' }, { force: true })).toEqual(['openai']);
    const cached = await readLiveLists(store);
    expect(cached.openai?.models).toContainEqual({ id: 'gpt-4o', shutdown: '2027-01-14' });
    expect(cached.groq?.models.map((m) => m.id)).toContain('whisper-large-v3-turbo');
  });

  it('a failed look-up changes nothing, in memory or in the cache', async () => {
    const before = { openai: { updatedAt: 1, models: [{ id: 'kept', shutdown: '2027-03-01' }] } };
    const store = memoryStore(before);
    useLiveModels.setState({ lists: await readLiveLists(store) });
    server.fake.script({ path: '/v1/models', status: 503, body: 'down' });
    expect(await refreshLiveLists(store, { openai: 'sk' }, { force: true })).toEqual([]);
    expect(useLiveModels.getState().lists.openai?.models).toEqual([
      { id: 'kept', shutdown: '2027-03-01' },
    ]);
    expect(store.value).toEqual(before);
    expect(useLiveModels.getState().loading.openai).toBe(false);
  });
});
