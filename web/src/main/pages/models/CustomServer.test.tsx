// @vitest-environment jsdom
// The custom server's card against the fake OpenAI-compatible server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import {
  startFakeProviders,
  type FakeProviders,
} from '../../../../../tests/fake-providers/server.mjs';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { setProviderOrigins } from '../../../shared/config';
import { resetConnector, HTTP_NOTICE } from '../../engine/custom';
import { DATA_STORE, resetVaultCache, saveSettings } from '../../data/persistence';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings, type Settings } from '../../data/settings';
import { useLiveModels } from '../../engine/models';
import { ModelsPage } from './ModelsPage';
import { NO_MODELS_LISTED } from './useCustomServer';

const PREFIX = '/llm/api/v1';
let fake: FakeProviders;
let host: FakeHost;

beforeAll(async () => {
  fake = await startFakeProviders({ compatible: { prefix: PREFIX } });
  const o = fake.origin;
  setProviderOrigins({ groq: o, openai: o, gemini: o, openrouter: o });
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.reset();
  host = installFakeHost();
  resetVaultCache();
  resetConnector();
  useLiveModels.setState({ lists: {}, loading: {} });
});
afterEach(async () => {
  cleanup();
  await new Promise((r) => setTimeout(r, 20));
  host.uninstall();
});

async function mount(settings: Partial<Settings> = {}) {
  const s = { ...defaultSettings(), onboardingDone: true, ...settings };
  usePageState.setState({ ...initialPageStateData(), settings: s });
  await saveSettings(s);
  render(<ModelsPage />);
  await act(async () => undefined);
}

const customCard = () => within(screen.getByRole('region', { name: 'Custom (OpenAI-compatible)' }));
const type = (label: string, value: string) =>
  fireEvent.change(customCard().getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(customCard().getByRole('button', { name }));
const stored = () => host.saved.get(DATA_STORE)?.settings as Settings;

describe('List models', () => {
  it('a good list fills a choice for both model names; choosing one saves it', async () => {
    await mount();
    type('Custom server base URL', `${fake.compatible!.base}/`);
    press('List models');
    await customCard().findByText('3 models listed');
    const stt = customCard().getByLabelText("Speech-to-text model from the server's list");
    expect(
      within(stt)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Choose a listed model…', 'whisper-local', 'llama-local', 'qwen-local']);
    fireEvent.change(stt, { target: { value: 'whisper-local' } });
    fireEvent.change(customCard().getByLabelText("Chat model from the server's list"), {
      target: { value: 'qwen-local' },
    });
    expect(customCard().getByLabelText('Speech-to-text model')).toHaveProperty(
      'value',
      'whisper-local',
    );
    await waitFor(() => expect(stored().customChatModel).toBe('qwen-local'), { timeout: 2000 });
    expect(stored().customSttModel).toBe('whisper-local');
    // Listing is no Connect: the address is not stored.
    expect(stored().customBaseUrl).toBe('');
    expect(
      fake
        .received()
        .filter((r) => r.server === 'compatible')
        .map((r) => r.path),
    ).toEqual([`${PREFIX}/models`]);
  });

  it.each([
    ['an empty list', { json: { object: 'list', data: [] } }, NO_MODELS_LISTED],
    [
      'a broken answer',
      { body: '<html>It works!</html>' },
      'The answer is not JSON — is this the address of an OpenAI-compatible API?',
    ],
  ])('%s says so and offers no choice', async (_, answer, message) => {
    await mount();
    fake.script({ path: `${PREFIX}/models`, ...answer });
    type('Custom server base URL', fake.compatible!.base);
    press('List models');
    await customCard().findByText(message);
    expect(customCard().queryByRole('combobox')).toBeNull();
  });
});

describe('Connect', () => {
  it('stores the address (normalised) and the key in the vault; every assignment can then choose it', async () => {
    fake.compatible!.set({ key: 'sk-local' });
    await mount();
    type('Custom server base URL', ` ${fake.compatible!.base}// `);
    expect(customCard().getByText(HTTP_NOTICE)).toBeTruthy();
    type('Custom (OpenAI-compatible) API key', 'sk-local');
    expect(customCard().getByText('(unsaved changes)')).toBeTruthy();
    expect(
      screen
        .getByRole('region', { name: 'F9 — Ask AI' })
        .querySelector('button[title="Custom — add key first"]'),
    ).toBeTruthy();
    press('Connect');
    await customCard().findByText('Connected');
    expect(stored().customBaseUrl).toBe(fake.compatible!.base);
    expect(stored().customApiKey).toBe('');
    expect(host.vault.get('custom_api_key')).toBe('sk-local');
    expect(customCard().getByText('●')).toBeTruthy();
    expect(customCard().queryByText('(unsaved changes)')).toBeNull();
    const f9 = within(screen.getByRole('region', { name: 'F9 — Ask AI' }));
    const button = f9.getByRole('button', { name: /Custom/ });
    expect(button).toHaveProperty('disabled', false);
    fireEvent.click(button);
    expect(f9.getByText(/No model name: enter one here/)).toBeTruthy();
    expect(fake.received().at(-1)?.headers.authorization).toBe('Bearer sk-local');
  });

  it.each([
    [
      'plain http to the internet',
      'http://llm.example.com/v1',
      '',
      'http:// only for this computer or a private network — use https://',
    ],
    ['a key the server wants', 'BASE', '', 'The server wants an API key (401)'],
    ['a wrong path', 'ORIGIN/v2', '', /^Nothing at .*\/v2\/models \(404\)/],
  ])('%s: the message, and nothing stored', async (_, url, key, message) => {
    fake.compatible!.set({ key: 'sk-local' });
    await mount();
    type(
      'Custom server base URL',
      url.replace('BASE', fake.compatible!.base).replace('ORIGIN', fake.compatible!.origin),
    );
    type('Custom (OpenAI-compatible) API key', key);
    press('Connect');
    await customCard().findByText(message);
    expect(stored().customBaseUrl).toBe('');
    expect(host.vault.has('custom_api_key')).toBe(false);
  });

  it('an empty address removes the server and its key', async () => {
    host.vault.set('custom_api_key', 'sk-local');
    await mount({ customBaseUrl: fake.compatible!.base, customApiKey: 'sk-local' });
    expect(customCard().getByText('●')).toBeTruthy();
    type('Custom server base URL', '');
    press('Connect');
    await waitFor(() => expect(customCard().getByText('○')).toBeTruthy());
    expect(stored().customBaseUrl).toBe('');
    expect(host.vault.has('custom_api_key')).toBe(false);
  });
});
