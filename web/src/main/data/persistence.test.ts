import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../shared/testing/fakeHost';
import * as host from '../../shared/host';
import { defaultDictionary } from './dictionaryEntries';
import { initialPageStateData, usePageState } from './pageState';
import {
  DATA_STORE,
  resetVaultCache,
  saveAiSessions,
  saveSettings,
  saveTranscriptions,
} from './persistence';
import { listenForFreeBounds } from './overlayLayout';
import { wipeAllData } from './wipe';
import { listChange } from './listChange';
import { catalogStore } from './catalogStore';
import {
  loadAll as loadSettingsFirst,
  loadRecordLists,
  takeLoadProblem,
  untilChatSessionsIn,
} from './loading';
import { defaultSettings } from './settings';
import { KEEP_TEXTS } from './transcriptTexts';

let fake: FakeHost;

// The whole load: the settings and dictionary, then the records' lists.
async function loadAll(): Promise<void> {
  await loadSettingsFirst();
  await loadRecordLists();
}

beforeEach(() => {
  fake = installFakeHost();
  resetVaultCache();
  usePageState.setState(initialPageStateData());
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const file = (data: Record<string, unknown>) => fake.saved.set(DATA_STORE, data);
const readFails = (key: string) => (a: Record<string, unknown>) => {
  if (a.key === key) throw 'read failed';
  return undefined;
};
const savedSettings = () => fake.saved.get(DATA_STORE)?.settings as Record<string, unknown>;

describe('loadAll', () => {
  it('moves a clear-text key into the vault and blanks it in the file; the file wins over the vault', async () => {
    file({ settings: { groqApiKey: ' gsk-file ', openaiApiKey: '' } });
    fake.vault.set('groq_api_key', 'gsk-vault');
    fake.vault.set('openai_api_key', 'sk-vault');
    await loadAll();
    const s = usePageState.getState().settings;
    expect(s.groqApiKey).toBe('gsk-file');
    expect(s.openaiApiKey).toBe('sk-vault');
    expect(fake.vault.get('groq_api_key')).toBe('gsk-file');
    expect(savedSettings().groqApiKey).toBe('');
    expect(savedSettings().openaiApiKey).toBe('');
    // Unchanged vault keys are not written again.
    expect(fake.callsOf('secret_set').map((c) => c.args.account)).toEqual(['groq_api_key']);
  });

  it('applies the load rules for model, dictionary switches, nulls and the dictionary', async () => {
    file({
      settings: {
        model: '   ',
        dictionaryEnabledF8: null,
        f9OverlayFreeX: null,
        sttProvider: 'openai',
      },
      dictionary: [],
    });
    await loadAll();
    const st = usePageState.getState();
    expect(st.settings.model).toBe('openai/gpt-oss-120b');
    expect(st.settings.dictionaryEnabledF8).toBe(true);
    expect(st.settings.f9OverlayFreeX).toBeNull();
    expect(st.settings.sttProvider).toBe('openai');
    expect(st.settings.hotkeys.transcribe.vk).toBe(119);
    expect(st.dictionary).toEqual([]);
    expect(fake.callsOf('secret_set')).toEqual([]);
  });

  it('starts from defaults on an empty store and on an unreadable one', async () => {
    await loadAll();
    expect(usePageState.getState().dictionary).toEqual(defaultDictionary());
    expect(usePageState.getState().settings).toEqual(defaultSettings());

    fake.failures.set(
      'store_load',
      'store file corvane-data.json could not be read; moved it aside',
    );
    usePageState.setState(initialPageStateData());
    await loadAll();
    expect(usePageState.getState().settings).toEqual(defaultSettings());
  });

  it('rewrites sessions of the older one-question layout', async () => {
    file({ aiSessions: [{ id: 'a', question: 'Q?', response: 'A.', timestamp: 5, model: 'm' }] });
    await loadAll();
    const sessions = usePageState.getState().aiSessions;
    expect(sessions).toHaveLength(1);
    expect(fake.stores.get(DATA_STORE)?.aiSessions).toEqual(sessions);
  });

  it('a vault that fails leaves keys blank and the load goes on', async () => {
    fake.failures.set('secret_get', 'no Secret Service');
    file({ settings: { name: 'Ada' } });
    await loadAll();
    expect(usePageState.getState().settings.name).toBe('Ada');
    expect(usePageState.getState().settings.groqApiKey).toBe('');
  });
});

describe('what the file holds survives faults of this run', () => {
  it('keeps a clear-text key in the file until its vault write succeeds (a later start moves it)', async () => {
    file({ settings: { groqApiKey: 'gsk-file', name: 'Ada' } });
    fake.failures.set('secret_set', 'no Secret Service');
    await loadAll();
    expect(usePageState.getState().settings.groqApiKey).toBe('gsk-file');
    expect(savedSettings().groqApiKey).toBe('gsk-file');
    await saveSettings({ ...usePageState.getState().settings, name: 'Bea' });
    expect(savedSettings()).toMatchObject({ groqApiKey: 'gsk-file', name: 'Bea' });

    // The next start finds a working vault.
    fake.failures.delete('secret_set');
    resetVaultCache();
    await loadAll();
    expect(fake.vault.get('groq_api_key')).toBe('gsk-file');
    expect(savedSettings().groqApiKey).toBe('');
  });

  const storedList = [{ id: '1', text: 'kept', timestamp: 1, app: 'generic' }];
  it.each([
    ['the read fails', () => fake.handlers.set('store_get', readFails('transcriptions'))],
    ['the value is not a list', () => file({ transcriptions: { broken: true } })],
  ])('never writes back a list that could not be loaded: %s', async (_name, arrange) => {
    file({ transcriptions: storedList, aiSessions: [] });
    arrange();
    await loadAll();
    expect(usePageState.getState().transcriptions).toEqual([]);
    await saveTranscriptions([{ id: '2', text: 'new', timestamp: 2, app: 'generic' }]);
    const written = () =>
      [...fake.callsOf('store_set'), ...fake.callsOf('store_splice')].map((c) => c.args.key);
    expect(written()).not.toContain('transcriptions');
    // The other lists save as usual.
    const session = { id: 's', model: 'm', timestamp: 3, continuous: false, messages: [] };
    await saveAiSessions([session]);
    expect(written()).toContain('aiSessions');
  });

  it('tells a failing save once in the pill, and again after a success', async () => {
    await loadAll();
    fake.failures.set('store_save', 'disk full');
    await saveTranscriptions([]);
    await saveTranscriptions([]);
    const toasts = () => fake.callsOf('emit_to').filter((c) => c.args.event === 'show-toast');
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0].args).toMatchObject({
      target: 'pill',
      payload: { message: 'Your data could not be saved: disk full', status: 'error' },
    });
    fake.failures.delete('store_save');
    await saveTranscriptions([]);
    fake.failures.set('store_save', 'disk full');
    await saveTranscriptions([]);
    expect(toasts()).toHaveLength(2);
  });

  it('keeps the reason an unreadable store was moved aside for the start-up to tell', async () => {
    fake.failures.set(
      'store_load',
      'store file corvane-data.json could not be read; moved it to X',
    );
    await loadAll();
    expect(takeLoadProblem()).toBe(
      'Your data could not be read: store file corvane-data.json could not be read; moved it to X',
    );
    expect(takeLoadProblem()).toBeNull();
  });
});

describe('saveSettings', () => {
  it('deletes a cleared key only when the vault held one, and retries failed writes', async () => {
    await loadAll();
    const s = { ...defaultSettings(), groqApiKey: 'k1' };
    fake.failures.set('secret_set', 'locked');
    await saveSettings(s);
    expect(savedSettings().groqApiKey).toBe('');
    expect(fake.vault.has('groq_api_key')).toBe(false);

    fake.failures.delete('secret_set');
    await saveSettings(s);
    expect(fake.vault.get('groq_api_key')).toBe('k1');

    await saveSettings({ ...s, groqApiKey: '  ', openaiApiKey: '' });
    expect(fake.vault.has('groq_api_key')).toBe(false);
    expect(fake.callsOf('secret_delete').map((c) => c.args.account)).toEqual(['groq_api_key']);
  });
});

describe('wipeAllData', () => {
  it('empties the store, the vault, the catalog, the kept clips and the clipboard and resets memory', async () => {
    file({
      settings: { name: 'Ada' },
      transcriptions: [{ id: '1', text: 't', timestamp: 1, app: 'generic' }],
    });
    fake.saved.set('openrouter-catalog.json', { catalog: { models: [] } });
    fake.vault.set('gemini_api_key', 'g');
    fake.clipboard = 'secret text';
    for (const name of ['c1', 'c2']) fake.clips.set(name, { name, time: 1, audio: 'AA==' });
    await loadAll();
    usePageState.getState().setDictionary([]);
    await wipeAllData();
    expect(fake.clips.size).toBe(0);
    // The files go last, after the page's own clearing, so none is written again.
    const order = fake.calls.map((c) => c.command);
    expect(order.lastIndexOf('wipe_data_folder')).toBeGreaterThan(order.lastIndexOf('store_save'));
    expect(fake.saved.size).toBe(0);
    expect(await host.storeEntries(DATA_STORE)).toEqual({});
    expect(fake.vault.size).toBe(0);
    expect(fake.clipboard).toBe('');
    const st = usePageState.getState();
    expect(st.settings).toEqual(defaultSettings());
    expect(st.transcriptions).toEqual([]);
    expect(st.dictionary).toEqual(defaultDictionary());
  });
});

describe('catalog store', () => {
  it('keeps the catalog under its own file and key', async () => {
    const cache = { updatedAt: 5, models: [] };
    await catalogStore.save(cache);
    expect(fake.saved.get('openrouter-catalog.json')).toEqual({ catalog: cache });
    expect(await catalogStore.load()).toEqual(cache);
    await catalogStore.clear();
    expect(await catalogStore.load()).toBeNull();
  });
});

describe('free overlay bounds', () => {
  it('follows the host while free, saving 400 ms after the last report; ignored when docked', async () => {
    vi.useFakeTimers();
    const stop = listenForFreeBounds();
    await Promise.resolve();
    fake.fire('overlay-free-bounds-changed', { x: 1, y: 2, width: 300, height: 400 });
    expect(usePageState.getState().settings.f9OverlayFreeX).toBeNull();

    usePageState.getState().setSettings({ f9OverlayFreePosition: true });
    fake.fire('overlay-free-bounds-changed', { x: 1, y: 2, width: 300, height: 400 });
    await vi.advanceTimersByTimeAsync(300);
    fake.fire('overlay-free-bounds-changed', { x: 5, y: 6, width: 310, height: 410 });
    expect(usePageState.getState().settings.f9OverlayFreeX).toBe(5);
    await vi.advanceTimersByTimeAsync(399);
    expect(savedSettings()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(savedSettings().f9OverlayFreeWidth).toBe(310);
    stop();
  });
});

describe('saving a long list', () => {
  const rec = (i: number) => ({ id: `r${i}`, text: `t${i}`, timestamp: i, app: 'generic' });
  const storedTranscriptions = () => fake.saved.get(DATA_STORE)?.transcriptions;

  it('finds the stretch that changed, records compared by identity', () => {
    const [a, b, c, d] = [{}, {}, {}, {}];
    expect.soft(listChange([b, c], [a, b, c])).toEqual({ start: 0, deleteCount: 0, items: [a] });
    expect.soft(listChange([a, b, c], [a, d, c])).toEqual({ start: 1, deleteCount: 1, items: [d] });
    expect.soft(listChange([a, b, c], [a, c])).toEqual({ start: 1, deleteCount: 1, items: [] });
    expect.soft(listChange([a, b], [a, b])).toEqual({ start: 2, deleteCount: 0, items: [] });
    expect.soft(listChange([a, a], [a])).toEqual({ start: 1, deleteCount: 1, items: [] });
    expect
      .soft(listChange([a, b], [{ ...a }, b]))
      .toEqual({ start: 0, deleteCount: 1, items: [{}] });
  });

  it('sends only a new record in front, or the one record replaced', async () => {
    file({ transcriptions: Array.from({ length: 100 }, (_, i) => rec(i)) });
    await loadAll();
    usePageState.getState().addTranscription(rec(100));
    await saveTranscriptions(usePageState.getState().transcriptions);
    const list = usePageState.getState().transcriptions;
    const edited = [list[0], { ...list[1], text: 'edited' }, ...list.slice(2)];
    await saveTranscriptions(edited);

    expect(fake.callsOf('store_set').filter((c) => c.args.key === 'transcriptions')).toEqual([]);
    const splices = fake.callsOf('store_splice').map((c) => c.args);
    expect(splices.map((a) => [a.start, a.deleteCount, a.items, a.length])).toEqual([
      [0, 0, [rec(100)], 100],
      [1, 1, [edited[1]], 101],
    ]);
    expect(storedTranscriptions()).toEqual(edited);
  });

  // Two stored transcriptions whose read is held back until `arrive()`, and a
  // third recorded (and saved) by a flow meanwhile.
  async function recordAddedWhileTheListIsOnItsWay(): Promise<() => void> {
    file({ transcriptions: [rec(1), rec(2)] });
    let arrive = () => undefined as void;
    const held = new Promise<void>((resolve) => (arrive = resolve));
    fake.handlers.set('store_get', (a) =>
      a.key === 'transcriptions' ? held.then(() => [rec(1), rec(2)]) : undefined,
    );
    await loadSettingsFirst();
    usePageState.getState().addTranscription(rec(3));
    await saveTranscriptions(usePageState.getState().transcriptions);
    return arrive;
  }

  it('keeps a record added while the stored list is on its way, in front of the stored ones', async () => {
    const arrive = await recordAddedWhileTheListIsOnItsWay();
    expect(storedTranscriptions()).toEqual([rec(1), rec(2)]);
    const lists = loadRecordLists();
    arrive();
    await lists;
    expect(usePageState.getState().transcriptions).toEqual([rec(3), rec(1), rec(2)]);
    expect(storedTranscriptions()).toEqual([rec(3), rec(1), rec(2)]);
    expect(fake.callsOf('store_set').filter((c) => c.args.key === 'transcriptions')).toEqual([]);
  });

  it('puts nothing back of a list still on its way when everything is deleted meanwhile', async () => {
    const arrive = await recordAddedWhileTheListIsOnItsWay();
    const lists = loadRecordLists();
    await wipeAllData();
    arrive();
    await lists;
    expect(usePageState.getState().transcriptions).toEqual([]);
    expect(fake.stores.get(DATA_STORE) ?? {}).toEqual({});
  });

  it('has the chat sessions in before the transcriptions, for a continuous chat resumed at start', async () => {
    const session = { id: 's', model: 'm', timestamp: 3, continuous: true, messages: [] };
    file({ transcriptions: [rec(1)], aiSessions: [session] });
    let arrive = () => undefined as void;
    const held = new Promise<void>((resolve) => (arrive = resolve));
    fake.handlers.set('store_get', (a) =>
      a.key === 'transcriptions' ? held.then(() => [rec(1)]) : undefined,
    );
    await loadSettingsFirst();
    const lists = loadRecordLists();
    await untilChatSessionsIn();
    expect(usePageState.getState().aiSessions.map((s) => s.id)).toEqual(['s']);
    expect(usePageState.getState().transcriptions).toEqual([]);
    arrive();
    await lists;
    expect(usePageState.getState().transcriptions).toEqual([rec(1)]);
  });

  it('reads a long list a stretch at a time, whole and in order', async () => {
    const list = Array.from({ length: 25_001 }, (_, i) => rec(i));
    file({ transcriptions: list });
    await loadAll();
    // Past the newest ones, the records' texts stay in the store (transcriptTexts.ts).
    const loaded = usePageState.getState().transcriptions;
    expect(loaded.map((r) => r.id)).toEqual(list.map((r) => r.id));
    expect(loaded.slice(0, KEEP_TEXTS)).toEqual(list.slice(0, KEEP_TEXTS));
    const reads = fake.callsOf('store_get').filter((c) => c.args.key === 'transcriptions');
    expect(reads.map((c) => c.args.start)).toEqual(Array.from({ length: 101 }, (_, i) => i * 250));
  });

  it('writes the newest list whole when the host holds another one', async () => {
    file({ transcriptions: [rec(1), rec(2), rec(3)] });
    await loadAll();
    // The list changed behind the page's back (here: shortened).
    (fake.stores.get(DATA_STORE) as Record<string, unknown>).transcriptions = [rec(9)];
    const next = [rec(0), ...usePageState.getState().transcriptions];
    await saveTranscriptions(next);
    expect(fake.callsOf('store_splice')).toHaveLength(1);
    expect(storedTranscriptions()).toEqual(next);
    // From there on the host holds the page's list again.
    await saveTranscriptions([rec(-1), ...next]);
    expect(fake.callsOf('store_splice')).toHaveLength(2);
    expect(fake.callsOf('store_set').filter((c) => c.args.key === 'transcriptions')).toHaveLength(
      1,
    );
    expect(storedTranscriptions()).toEqual([rec(-1), ...next]);
  });
});
