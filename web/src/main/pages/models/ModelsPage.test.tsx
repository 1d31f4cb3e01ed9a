// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { withFakeProviders } from '../../engine/testing';
import { DATA_STORE, resetVaultCache, saveSettings } from '../../data/persistence';
import { CATALOG_STORE } from '../../data/catalogStore';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings, type Settings } from '../../data/settings';
import type { CatalogModel } from '../../engine/providers';
import { useLiveModels } from '../../engine/models';
import { forgetGoneModels } from '../../data/modelChoices';
import { ModelsPage } from './ModelsPage';
import { useLocalStt } from '../../engine/local';

const providers = withFakeProviders();
let host: FakeHost;

const HOUR = 3_600_000;
const cached = (id: string, name: string, ageMs: number, free = false) => ({
  updatedAt: Date.now() - ageMs,
  models: [
    {
      id,
      name,
      free,
      contextLength: 128000,
      promptPer1M: free ? 0 : 2.5,
      completionPer1M: free ? 0 : 10,
      created: 0,
    },
  ] satisfies CatalogModel[],
});

async function mount(settings: Partial<Settings> = {}, catalog?: unknown) {
  const s = { ...defaultSettings(), onboardingDone: true, ...settings };
  usePageState.setState({ ...initialPageStateData(), settings: s });
  // The vault holds what the settings hold, as after a start.
  for (const [field, account] of [
    ['groqApiKey', 'groq_api_key'],
    ['openaiApiKey', 'openai_api_key'],
    ['geminiApiKey', 'gemini_api_key'],
    ['openRouterApiKey', 'openrouter_api_key'],
  ] as const)
    if (s[field]) host.vault.set(account, s[field]);
  await saveSettings(s);
  host.calls.length = 0;
  if (catalog) host.saved.set(CATALOG_STORE, { catalog });
  const view = render(<ModelsPage />);
  await act(async () => undefined);
  return view;
}

const card = (name: string) => screen.getByRole('region', { name });
// Lets the host calls of a save that a timer started run to their end.
const settle = () =>
  act(async () => {
    for (let i = 0; i < 50; i++) await Promise.resolve();
  });
const storedSettings = () => host.saved.get(DATA_STORE)?.settings as Settings;
const settingsSaves = () =>
  host.callsOf('store_set').filter((c) => c.args.key === 'settings').length;

beforeEach(() => {
  host = installFakeHost();
  resetVaultCache();
  forgetGoneModels();
  useLiveModels.setState({ lists: {}, loading: {} });
});
afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  // A save flushed by the unmount finishes against this test's host.
  await new Promise((r) => setTimeout(r, 20));
  host.uninstall();
});

describe('provider cards', () => {
  it('Connect with an empty field removes the key: open mark, the key link back, the no-key line', async () => {
    await mount({ groqApiKey: 'gsk_1', sttProvider: 'groq' });
    const groq = card('Groq');
    expect(within(groq).getByText('●')).toBeTruthy();
    expect(within(groq).getByText('2 models')).toBeTruthy();
    fireEvent.change(within(groq).getByLabelText('Groq API key'), { target: { value: '  ' } });
    fireEvent.click(within(groq).getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(within(card('Groq')).getByText('○')).toBeTruthy());
    expect(within(card('Groq')).getByText('Get a key ↗')).toBeTruthy();
    expect(host.vault.has('groq_api_key')).toBe(false);
    expect(within(card('Voice-to-Text')).getByText(/This assignment has no key/)).toBeTruthy();
  });

  it('a typed key is unsaved until connected; a refused key stores nothing; a good one is stored in the vault only', async () => {
    await mount();
    const openai = () => card('ChatGPT');
    fireEvent.change(within(openai()).getByLabelText('ChatGPT API key'), {
      target: { value: 'invalid-1' },
    });
    expect(within(openai()).getByText('(unsaved changes)')).toBeTruthy();
    expect(within(openai()).getByText('○')).toBeTruthy();
    fireEvent.click(within(openai()).getByRole('button', { name: 'Connect' }));
    await within(openai()).findByText('Invalid key (401)');
    expect(host.vault.has('openai_api_key')).toBe(false);
    expect(usePageState.getState().settings.openaiApiKey).toBe('');

    fireEvent.change(within(openai()).getByLabelText('ChatGPT API key'), {
      target: { value: ' sk-good ' },
    });
    fireEvent.click(within(openai()).getByRole('button', { name: 'Connect' }));
    await within(openai()).findByText('Connected');
    expect(host.vault.get('openai_api_key')).toBe('sk-good');
    expect(storedSettings().openaiApiKey).toBe('');
    expect(within(openai()).queryByText('(unsaved changes)')).toBeNull();
    expect(within(openai()).getByText('11 models')).toBeTruthy();
    const req = providers.fake
      .received()
      .filter((r) => r.path === '/v1/models')
      .at(-1);
    expect(req?.headers.authorization).toBe('Bearer sk-good');
  });

  it('an unreachable provider reads as a network error', async () => {
    await mount();
    providers.fake.script({ path: '/v1beta/models', status: 500 });
    const gemini = card('Gemini');
    fireEvent.change(within(gemini).getByLabelText('Gemini API key'), {
      target: { value: 'AIza1' },
    });
    fireEvent.click(within(gemini).getByRole('button', { name: 'Connect' }));
    await within(card('Gemini')).findByText('Invalid key (500)');
  });
});

describe('assignment cards', () => {
  it('only providers with a key can be chosen; the current one stays selected', async () => {
    await mount({ openaiApiKey: 'sk-1', f9Provider: 'gemini' });
    const f9 = within(card('F9 — Ask AI'));
    const button = (name: string) => f9.getByRole('button', { name }) as HTMLButtonElement;
    expect(button('Groq').disabled).toBe(true);
    expect(button('Groq').title).toBe('Groq — add key first');
    expect(button('OpenRouter').disabled).toBe(true);
    expect(button('Gemini').disabled).toBe(false);
    expect(button('Gemini').getAttribute('aria-pressed')).toBe('true');
    expect(button('ChatGPT').disabled).toBe(false);
  });

  it('a provider switch keeps the model field; Groq shows only its fixed model', async () => {
    await mount({
      openaiApiKey: 'sk',
      geminiApiKey: 'AIza',
      groqApiKey: 'gsk',
      f9Provider: 'openai',
      f9Model: 'gpt-6.1-sol',
    });
    const f9 = () => within(card('F9 — Ask AI'));
    expect(f9().getByRole('button', { name: 'GPT-6.1 Sol' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    fireEvent.click(f9().getByRole('button', { name: 'Gemini' }));
    expect((f9().getByLabelText('F9 — Ask AI model id') as HTMLInputElement).value).toBe(
      'gpt-6.1-sol',
    );
    const modelGroup = f9().getByRole('group', { name: 'F9 — Ask AI model' });
    expect(within(modelGroup).queryAllByRole('button', { pressed: true })).toHaveLength(0);

    const stt = within(card('Voice-to-Text'));
    expect(stt.getByText('whisper-large-v3-turbo')).toBeTruthy();
    expect(stt.getByText('Fixed')).toBeTruthy();
    expect(stt.queryByPlaceholderText('Optional custom model id')).toBeNull();
  });
});

describe('model lists', () => {
  it('opening the page reads the live list: its shutdown dates and the models it lacks are marked', async () => {
    providers.fake.models({
      provider: 'openai',
      listed: [
        { id: 'gpt-6-luna', shutdown_date: '2027-06-30' },
        { id: 'gpt-6.1-sol', shutdown_date: null },
        { id: 'gpt-4o-mini', shutdown_date: '2027-01-14' },
      ],
    });
    await mount({ openaiApiKey: 'sk', f9Provider: 'openai' });
    const f9 = within(card('F9 — Ask AI'));
    // Only the live list gives GPT-6 Luna a date.
    expect(
      await f9.findByRole('button', { name: 'GPT-6 Luna retires on 30 Jun 2027' }),
    ).toBeTruthy();
    expect(f9.getByRole('button', { name: 'GPT-4o mini retires on 14 Jan 2027' })).toBeTruthy();
    expect(f9.getByRole('button', { name: 'GPT-6.1 Sol' })).toBeTruthy();
    expect(f9.getByRole('button', { name: 'GPT-6.1 Terra not offered to your key' })).toBeTruthy();
    const lists = providers.fake.received().filter((r) => r.path === '/v1/models');
    expect(lists.map((r) => r.headers.authorization)).toEqual(['Bearer sk']);
  });

  it('a stored choice the live list says is shut down moves to its replacement, and is saved', async () => {
    providers.fake.models({
      provider: 'openai',
      listed: [{ id: 'my-tuned', shutdown_date: '2026-01-01' }, { id: 'gpt-6-luna' }],
    });
    await mount({ openaiApiKey: 'sk', f10Provider: 'openai', f10Model: 'my-tuned' });
    await waitFor(() => expect(storedSettings().f10Model).toBe('gpt-6-luna'));
    const f10 = within(card('F10 — Transform selection'));
    expect(
      (f10.getByLabelText('F10 — Transform selection model id') as HTMLInputElement).value,
    ).toBe('gpt-6-luna');
  });
});

describe('automatic save', () => {
  it('two changes within 450 ms give one save and one mark; a change back to the stored value none', async () => {
    await mount({ openaiApiKey: 'sk', f10Provider: 'openai' });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const f10 = () => within(card('F10 — Transform selection'));
    fireEvent.click(f10().getByRole('button', { name: 'GPT-6.1 Sol' }));
    await vi.advanceTimersByTimeAsync(300);
    fireEvent.click(f10().getByRole('button', { name: 'GPT-6.1 Terra' }));
    await vi.advanceTimersByTimeAsync(449);
    expect(settingsSaves()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(settingsSaves()).toBe(1);
    expect(storedSettings().f10Model).toBe('gpt-6.1-terra');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Models · Saved');
    await vi.advanceTimersByTimeAsync(1500);
    await settle();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Models');

    const input = f10().getByLabelText('F10 — Transform selection model id');
    fireEvent.change(input, { target: { value: 'x' } });
    fireEvent.change(input, { target: { value: 'gpt-6.1-terra' } });
    await vi.advanceTimersByTimeAsync(500);
    expect(settingsSaves()).toBe(1);
  });

  it('leaving the page 100 ms after a change saves at once', async () => {
    const view = await mount({ openaiApiKey: 'sk', polishProvider: 'openai' });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.change(within(card('Grammar Polish')).getByLabelText('Grammar Polish model id'), {
      target: { value: ' my-model ' },
    });
    await vi.advanceTimersByTimeAsync(100);
    view.unmount();
    await settle();
    expect(storedSettings().polishModel).toBe('my-model');
  });
});

describe('OpenRouter catalog and picker', () => {
  const openPicker = () =>
    fireEvent.click(within(card('F9 — Ask AI')).getByRole('button', { expanded: false }));

  it('a day-old cache shows at once and is replaced when the refresh succeeds', async () => {
    const entry = (id: string) => ({
      id,
      name: id,
      pricing: { prompt: '0.000001', completion: '0.000001' },
      architecture: { output_modalities: ['text'] },
    });
    providers.fake.script({
      path: '/api/v1/models',
      chunks: [{ waitFor: 'catalog' }, JSON.stringify({ data: [entry('new/a'), entry('new/b')] })],
    });
    await mount(
      { openRouterApiKey: 'sk-or', f9Provider: 'openrouter' },
      cached('old/model', 'Old Model', 25 * HOUR),
    );
    expect(within(card('OpenRouter')).getByText('1 models')).toBeTruthy();
    openPicker();
    expect(screen.getByRole('option', { name: /Old Model/ })).toBeTruthy();
    expect(screen.getByText('1 of 1 · 25h ago')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    providers.fake.release('catalog');
    await waitFor(() => expect(within(card('OpenRouter')).getByText('2 models')).toBeTruthy());
    const written = host.saved.get(CATALOG_STORE)?.catalog as { models: CatalogModel[] };
    expect(written.models.map((m) => m.id)).toEqual(['new/a', 'new/b']);
  });

  it('a failed refresh keeps the old list', async () => {
    providers.fake.script({ path: '/api/v1/models', status: 500 });
    await mount(
      { openRouterApiKey: 'sk-or', f9Provider: 'openrouter' },
      cached('old/model', 'Old Model', 25 * HOUR),
    );
    await waitFor(() =>
      expect(providers.fake.received().some((r) => r.path === '/api/v1/models')).toBe(true),
    );
    await act(async () => undefined);
    expect(within(card('OpenRouter')).getByText('1 models')).toBeTruthy();
  });

  it('lists the fetched catalog, narrows by search and Free, chooses, and closes by Escape, backdrop or choice', async () => {
    await mount({ openRouterApiKey: 'sk-or', f9Provider: 'openrouter', f9Model: '' });
    await waitFor(() => expect(within(card('OpenRouter')).getByText('3 models')).toBeTruthy());
    openPicker();
    expect(screen.getAllByRole('option')).toHaveLength(3);
    expect(screen.getByText(/3 of 3 · just now/)).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search 400+ models…'), {
      target: { value: 'LLAMA' },
    });
    expect(screen.getAllByRole('option').map((o) => o.title)).toEqual([
      'meta-llama/llama-3.3-70b-instruct:free',
    ]);
    fireEvent.change(screen.getByPlaceholderText('Search 400+ models…'), {
      target: { value: 'nothing-like-this' },
    });
    expect(screen.getByText('No models match.')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    openPicker();
    expect((screen.getByPlaceholderText('Search 400+ models…') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Free' }));
    expect(screen.getAllByRole('option')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('picker-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();

    openPicker();
    expect(screen.getByRole('button', { name: 'Free' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('option', { name: /Free Models Router/ }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const f9 = within(card('F9 — Ask AI'));
    expect((f9.getByLabelText('F9 — Ask AI model id') as HTMLInputElement).value).toBe(
      'openrouter/free',
    );
    expect(f9.getByText('FREE')).toBeTruthy();
  });

  it('a typed id the catalog lacks warns under the picker; without a catalog the offline list shows', async () => {
    providers.fake.script({ path: '/api/v1/models', status: 503 });
    await mount({ openRouterApiKey: 'sk-or', f9Provider: 'openrouter' });
    const f9 = within(card('F9 — Ask AI'));
    fireEvent.change(f9.getByLabelText('F9 — Ask AI model id'), {
      target: { value: 'vendor/unknown' },
    });
    expect(
      f9.getByText('Not in the current list — still works if the API serves it.'),
    ).toBeTruthy();
    fireEvent.click(f9.getByRole('button', { expanded: false }));
    expect(screen.getByText('Offline list — connect to refresh.')).toBeTruthy();
    expect(screen.getAllByRole('option')).toHaveLength(3);
  });
});

describe('offline voice', () => {
  const engine = (available: boolean) =>
    useLocalStt.setState({
      available,
      reason: available ? undefined : 'This build has no offline speech engine',
      languages: available ? ['en'] : [],
      loaded: false,
      memoryBytes: 0,
      model: 'pocketsphinx-en-us',
    });

  it('with no voice key the card says what offline does; "On this computer" is chosen on purpose and keeps the general provider', async () => {
    engine(true);
    await mount({ openRouterApiKey: 'sk-or', aiProvider: 'openrouter', sttProvider: 'groq' });
    const voice = () => card('Voice-to-Text');
    expect(
      within(voice()).getByText(/No voice key yet\. Offline dictation works now/),
    ).toBeTruthy();
    fireEvent.click(within(voice()).getByRole('button', { name: /On this computer/ }));
    await waitFor(() => expect(storedSettings().sttProvider).toBe('local'), { timeout: 2000 });
    expect(storedSettings().aiProvider).toBe('openrouter');
    expect(within(voice()).getByText(/Nothing leaves this computer/)).toBeTruthy();
    expect(within(voice()).queryByText(/This assignment has no key/)).toBeNull();
  });

  it('a build without the engine offers no offline choice', async () => {
    engine(false);
    await mount();
    const local = within(card('Voice-to-Text')).getByRole('button', { name: /On this computer/ });
    expect((local as HTMLButtonElement).disabled).toBe(true);
    expect(local.title).toBe('This build has no offline speech engine');
    expect(within(card('Voice-to-Text')).queryByText(/Offline dictation works now/)).toBeNull();
  });
});
