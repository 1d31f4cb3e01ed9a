import { describe, expect, it } from 'vitest';
import { formatAge, formatContext, formatPrice } from '../text/format';
import {
  geminiSttModel,
  hasKey,
  modelLabel,
  pickProvider,
  providerLabel,
  resolveAssistantRoute,
  resolvePolishRoute,
  resolveSttRoute,
  resolveTransformRoute,
} from './routing';
import { ENGINE_SETTINGS_DEFAULTS, type EngineSettings } from './settingsTypes';

const s = (over: Partial<EngineSettings>): EngineSettings => ({
  ...ENGINE_SETTINGS_DEFAULTS,
  ...over,
});
const GROQ = { groqApiKey: 'gk' };
const OPENAI = { openaiApiKey: 'ok' };
const GEMINI = { geminiApiKey: 'mk' };
const ROUTER = { openRouterApiKey: 'rk' };

describe('speech-to-text route', () => {
  it.each([
    ['only OpenRouter: none', s(ROUTER), null],
    ['nothing: none', s({}), null],
    [
      'openrouter chosen: first of groq/openai/gemini',
      s({ ...ROUTER, ...GROQ, ...OPENAI, sttProvider: 'openrouter' }),
      { provider: 'groq', model: 'whisper-large-v3-turbo', key: 'gk' },
    ],
    [
      'openrouter via aiProvider, only OpenAI can transcribe',
      s({ ...ROUTER, ...OPENAI, sttProvider: 'openrouter', aiProvider: 'openrouter' }),
      { provider: 'openai', model: 'gpt-transcribe', key: 'ok' },
    ],
    [
      'openai without key falls to aiProvider gemini',
      s({ ...GEMINI, sttProvider: 'openai', aiProvider: 'gemini' }),
      { provider: 'gemini', model: 'gemini-3.5-flash-lite', key: 'mk', dedicated: false },
    ],
    [
      'groq ignores sttModel',
      s({ groqApiKey: '  gk  ', sttModel: 'whisper-1' }),
      { provider: 'groq', model: 'whisper-large-v3-turbo', key: 'gk' },
    ],
    [
      'openai: sttModel first',
      s({
        ...OPENAI,
        sttProvider: 'openai',
        sttModel: ' whisper-1 ',
        openaiTranscriptionModel: 'x',
      }),
      { provider: 'openai', model: 'whisper-1', key: 'ok' },
    ],
    [
      'openai: then its transcription model',
      s({ ...OPENAI, sttProvider: 'openai', openaiTranscriptionModel: ' ' }),
      { provider: 'openai', model: 'gpt-transcribe', key: 'ok' },
    ],
    [
      'gemini sttModel differing from a blank chat model: dedicated',
      s({ ...GEMINI, sttProvider: 'gemini', sttModel: 'gemini-2.5-pro', geminiModel: '' }),
      { provider: 'gemini', model: 'gemini-2.5-pro', key: 'mk', dedicated: true },
    ],
    [
      'gemini sttModel equal to the effective chat model: not dedicated',
      s({ ...GEMINI, sttProvider: 'gemini', sttModel: 'gemini-3.5-flash-lite', geminiModel: ' ' }),
      { provider: 'gemini', model: 'gemini-3.5-flash-lite', key: 'mk', dedicated: false },
    ],
    [
      'gemini transcription model setting',
      s({ ...GEMINI, sttProvider: 'gemini', geminiTranscriptionModel: 'gemini-3.5-transcribe' }),
      { provider: 'gemini', model: 'gemini-3.5-transcribe', key: 'mk', dedicated: true },
    ],
    [
      'keys of spaces count as absent',
      s({ groqApiKey: '   ', ...OPENAI, sttProvider: 'groq', aiProvider: 'groq' }),
      { provider: 'openai', model: 'gpt-transcribe', key: 'ok' },
    ],
  ])('%s', (_name, settings, route) => {
    expect(resolveSttRoute(settings)).toEqual(route);
  });
});

describe('chat routes', () => {
  it('only an OpenRouter key: every chat job routes to OpenRouter', () => {
    const settings = s({ ...ROUTER, f9Model: 'x/y', openRouterModel: ' ' });
    expect(resolveAssistantRoute(settings)).toEqual({
      provider: 'openrouter',
      model: 'x/y',
      key: 'rk',
    });
    expect(resolveTransformRoute(settings)).toEqual({
      provider: 'openrouter',
      model: 'openrouter/auto',
      key: 'rk',
    });
    expect(resolvePolishRoute(settings)?.provider).toBe('openrouter');
  });

  it('Groq uses its fixed model per job whatever the override', () => {
    const settings = s({ ...GROQ, f9Model: 'gpt-4.1', polishModel: 'gpt-4.1' });
    expect(resolveAssistantRoute(settings)?.model).toBe('openai/gpt-oss-120b');
    expect(resolveTransformRoute(settings)?.model).toBe('openai/gpt-oss-120b');
    expect(resolvePolishRoute(settings)?.model).toBe('openai/gpt-oss-20b');
  });

  it.each([
    [
      s({ ...OPENAI, f10Provider: 'openai', openaiModel: ' gpt-4o ' }),
      { provider: 'openai', model: 'gpt-4o', key: 'ok' },
    ],
    [
      s({ ...OPENAI, f10Provider: 'openai', openaiModel: '' }),
      { provider: 'openai', model: 'gpt-6-luna', key: 'ok' },
    ],
    [
      s({ ...GEMINI, ...GROQ, f10Provider: 'gemini', f10Model: 'gemini-2.0-flash' }),
      { provider: 'gemini', model: 'gemini-2.0-flash', key: 'mk' },
    ],
    [
      s({ ...GEMINI, f10Provider: 'gemini', geminiModel: '' }),
      { provider: 'gemini', model: 'gemini-3.5-flash-lite', key: 'mk' },
    ],
    [s({}), null],
  ])('transform %#', (settings, route) => {
    expect(resolveTransformRoute(settings)).toEqual(route);
  });

  it('pickProvider: own choice, general preference, fixed order, then the preference without key', () => {
    expect(pickProvider(s({ ...GEMINI, ...OPENAI }), 'gemini')).toBe('gemini');
    expect(pickProvider(s({ ...GEMINI, ...OPENAI, aiProvider: 'gemini' }), 'groq')).toBe('gemini');
    expect(pickProvider(s({ ...GEMINI, ...OPENAI, aiProvider: 'groq' }), '')).toBe('openai');
    expect(pickProvider(s({ aiProvider: 'gemini' }), 'openai')).toBe('gemini');
    expect(hasKey(s(GROQ), 'mystery')).toBe(false);
  });

  it('labels', () => {
    expect(['groq', 'openai', 'gemini', 'openrouter', 'x'].map(providerLabel)).toEqual([
      'Groq',
      'ChatGPT',
      'Gemini',
      'OpenRouter',
      'Groq',
    ]);
    expect(modelLabel('openai/gpt-oss-20b')).toBe('GPT-OSS 20B');
    expect(modelLabel('gpt-4o')).toBe('gpt-4o');
    expect(
      geminiSttModel(
        s({ geminiModel: 'gemini-2.5-pro', geminiTranscriptionModel: 'gemini-2.5-pro' }),
      ),
    ).toEqual({
      model: 'gemini-2.5-pro',
      dedicated: false,
    });
  });
});

describe('the custom server', () => {
  const CUSTOM = {
    customBaseUrl: 'http://localhost:8000/v1/',
    customSttModel: 'whisper-local',
    customChatModel: 'llama-local',
  };
  const BASE = 'http://localhost:8000/v1';

  it('serves every job with its URL alone: no key needed, the base normalised', () => {
    const c = s({
      ...CUSTOM,
      sttProvider: 'custom',
      f9Provider: 'custom',
      f10Provider: 'custom',
      polishProvider: 'custom',
    });
    expect(resolveSttRoute(c)).toEqual({
      provider: 'custom',
      model: 'whisper-local',
      key: '',
      baseUrl: BASE,
    });
    for (const r of [resolveAssistantRoute(c), resolveTransformRoute(c), resolvePolishRoute(c)])
      expect(r).toEqual({ provider: 'custom', model: 'llama-local', key: '', baseUrl: BASE });
  });

  it('a job model overrides the server-wide one; a key set is passed trimmed', () => {
    const c = s({
      ...CUSTOM,
      customApiKey: ' sk-local ',
      sttProvider: 'custom',
      sttModel: 'big-whisper',
      f9Provider: 'custom',
      f9Model: ' qwen ',
    });
    expect(resolveSttRoute(c)).toMatchObject({ model: 'big-whisper', key: 'sk-local' });
    expect(resolveAssistantRoute(c)).toMatchObject({ model: 'qwen', key: 'sk-local' });
  });

  it.each([
    [
      'no URL: the chosen custom falls back to a keyed provider',
      s({ ...GROQ, f9Provider: 'custom', customChatModel: 'x' }),
      'groq',
    ],
    [
      'an unacceptable URL counts as none',
      s({ ...GROQ, ...CUSTOM, customBaseUrl: 'http://llm.example.com/v1', f9Provider: 'custom' }),
      'groq',
    ],
    [
      'chosen with a URL: used even when keys exist',
      s({ ...GROQ, ...CUSTOM, f9Provider: 'custom' }),
      'custom',
    ],
    [
      'the last fallback, after every keyed provider',
      s({ ...CUSTOM, f9Provider: 'openai' }),
      'custom',
    ],
  ])('%s', (_, settings, provider) => {
    expect(resolveAssistantRoute(settings)?.provider).toBe(provider);
  });

  it('OpenRouter chosen for speech falls over to the custom server when only it can transcribe', () => {
    expect(resolveSttRoute(s({ ...ROUTER, ...CUSTOM, sttProvider: 'openrouter' }))?.provider).toBe(
      'custom',
    );
  });

  it('usable means connected address, and the label is short', () => {
    expect(hasKey(s(CUSTOM), 'custom')).toBe(true);
    expect(hasKey(s({ customApiKey: 'k' }), 'custom')).toBe(false);
    expect(providerLabel('custom')).toBe('Custom');
  });
});

describe('display texts', () => {
  it.each([
    [NaN, 'price n/a'],
    [null, 'price n/a'],
    [0, 'FREE'],
    [0.15, '$0.15/1M'],
    [3, '$3.0/1M'],
    [15.25, '$15.3/1M'],
  ])('formatPrice(%s) = %s', (v, text) => {
    expect(formatPrice(v)).toBe(text);
  });

  it.each([
    [undefined, ''],
    [0, ''],
    [-5, ''],
    [2_000_000, '2M'],
    [1_048_576, '1.0M'],
    [1_500_000, '1.5M'],
    [999_999, '1000K'],
    [131_072, '131K'],
  ])('formatContext(%s) = %s', (n, text) => {
    expect(formatContext(n)).toBe(text);
  });

  it.each([
    [0, 'just now'],
    [-120_000, 'just now'],
    [29_000, 'just now'],
    [30_000, '1m ago'],
    [59 * 60_000, '59m ago'],
    [60 * 60_000, '1h ago'],
    [47 * 3_600_000, '47h ago'],
    [48 * 3_600_000, '2d ago'],
  ])('formatAge after %s ms = %s', (age, text) => {
    expect(formatAge(1_000_000_000_000, 1_000_000_000_000 + age)).toBe(text);
  });
});
