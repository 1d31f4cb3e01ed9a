import { describe, expect, it } from 'vitest';
import {
  ENGINE_SETTINGS_DEFAULTS,
  CLOUD_PROVIDER_IDS,
  PROVIDER_IDS,
  type EngineSettings,
} from '../providers/settingsTypes';
import {
  defaultModel,
  isPast,
  MODEL_TABLES,
  modelStatus,
  offeredModels,
  shutdownTime,
} from './index';
import { migrateModelChoices, modelChangeNotice } from './migration';

const TODAY = Date.UTC(2026, 11, 15, 12);
const AFTER_FEBRUARY = Date.UTC(2027, 2, 1);
const s = (over: Partial<EngineSettings>): EngineSettings => ({
  ...ENGINE_SETTINGS_DEFAULTS,
  ...over,
});

// Where each provider's chat and transcription choices live in the settings.
const FIELDS = {
  groq: { chat: 'f9Model', transcription: 'sttModel' },
  openai: { chat: 'openaiModel', transcription: 'openaiTranscriptionModel' },
  gemini: { chat: 'geminiModel', transcription: 'geminiTranscriptionModel' },
  openrouter: { chat: 'openRouterModel', transcription: null },
} as const;

const retiredAt = (now: number) =>
  CLOUD_PROVIDER_IDS.flatMap((p) =>
    MODEL_TABLES[p].models
      .filter((m) => isPast(m.shutdown, now))
      .map((m) => [p, m.id, m.kind === 'transcription' ? 'transcription' : 'chat'] as const),
  );

describe('the tables', () => {
  it('no default, and no replacement, is a model with a shutdown date', () => {
    for (const p of PROVIDER_IDS) {
      const t = MODEL_TABLES[p];
      for (const id of [t.defaults.chat, t.defaults.transcription].filter(Boolean)) {
        expect(t.models.find((m) => m.id === id)?.shutdown, `${p} default ${id}`).toBeUndefined();
      }
      for (const m of t.models.filter((e) => e.replacement)) {
        const r = t.models.find((e) => e.id === m.replacement);
        expect(r, `${p} ${m.id} → ${m.replacement} is in the table`).toBeDefined();
        expect(r?.shutdown, `${p} ${m.id} → ${m.replacement}`).toBeUndefined();
      }
    }
  });

  it('every entry is dated and every shutdown is a real day', () => {
    for (const p of PROVIDER_IDS)
      for (const m of MODEL_TABLES[p].models) {
        expect(m.checked, `${p} ${m.id}`).toMatch(/^\d{4}-\d{2}-\d{2}$/);
        if (m.shutdown) expect(Number.isNaN(shutdownTime(m.shutdown)), m.id).toBe(false);
      }
  });

  it('offers no retired model, and the retiring ones until their day', () => {
    const offered = (now: number) => offeredModels('openai', 'chat', now).map((m) => m.id);
    expect(offered(TODAY)).toContain('gpt-4o-mini');
    expect(offered(TODAY)).not.toContain('gpt-5-mini');
    expect(offered(Date.UTC(2027, 0, 14))).not.toContain('gpt-4o-mini');
  });
});

describe('stored choices moved off retired models', () => {
  // Every retired id of each provider, in the field its provider's choices live in.
  it.each([...retiredAt(TODAY), ...retiredAt(AFTER_FEBRUARY)])(
    '%s %s (%s) → its replacement',
    (provider, id, use) => {
      const now = isPast(MODEL_TABLES[provider].models.find((m) => m.id === id)?.shutdown, TODAY)
        ? TODAY
        : AFTER_FEBRUARY;
      const field = FIELDS[provider][use] ?? FIELDS[provider].chat;
      const jobs = { f9Provider: provider, sttProvider: provider };
      const { settings, changes } = migrateModelChoices(s({ ...jobs, [field]: id }), { now });
      const entry = MODEL_TABLES[provider].models.find((m) => m.id === id);
      const expected = entry?.replacement ?? defaultModel(provider, use);
      expect(settings[field]).toBe(expected);
      expect(changes).toContainEqual({ field, provider, from: id, to: expected });
    },
  );

  it.each([
    ['a custom id nobody knows', { openaiModel: 'my-finetune' }],
    ['a model that retires later', { openaiModel: 'gpt-4o-mini', sttModel: 'whisper-1' }],
    ['an unknown provider', { f9Provider: 'nobody', aiProvider: 'nobody', f9Model: 'gpt-5-mini' }],
    ['blank fields', { openaiModel: ' ', sttModel: '' }],
  ])('%s is left alone', (_, over) => {
    const before = s({ sttProvider: 'openai', ...over });
    const { settings, changes } = migrateModelChoices(before, { now: TODAY });
    expect(changes).toEqual([]);
    expect(settings).toBe(before);
  });

  it('a job model follows its own provider, or the general one when unset', () => {
    const { settings } = migrateModelChoices(
      s({
        f10Provider: '',
        aiProvider: 'gemini',
        f10Model: 'gemini-2.5-pro',
        f9Provider: 'openai',
        f9Model: 'gemini-2.5-pro',
      }),
      { now: TODAY },
    );
    expect(settings.f10Model).toBe('gemini-3.8-flash');
    // Not an OpenAI model: OpenAI's job keeps what it was given.
    expect(settings.f9Model).toBe('gemini-2.5-pro');
  });

  it('the live list retires a custom id, and a refused id moves too; the notice names each once', () => {
    const { settings, changes } = migrateModelChoices(
      s({
        openaiModel: 'my-finetune',
        polishProvider: 'openai',
        polishModel: 'my-finetune',
        geminiModel: 'gemini-3.5-flash',
      }),
      {
        now: TODAY,
        live: { openai: [{ id: 'my-finetune', shutdown: '2026-12-01' }] },
        gone: { gemini: new Set(['gemini-3.5-flash']) },
      },
    );
    expect(settings.openaiModel).toBe('gpt-6-luna');
    expect(settings.polishModel).toBe('gpt-6-luna');
    expect(settings.geminiModel).toBe('gemini-3.5-flash-lite');
    expect(modelChangeNotice(changes)).toBe(
      'Retired models replaced: my-finetune → gpt-6-luna, gemini-3.5-flash → gemini-3.5-flash-lite',
    );
  });
});

describe('model status', () => {
  it.each([
    ['table date ahead', 'gpt-4o', undefined, { state: 'retiring', on: '2027-01-14' }],
    [
      'live date wins',
      'gpt-6-luna',
      [{ id: 'gpt-6-luna', shutdown: '2027-06-30' }],
      { state: 'retiring', on: '2027-06-30' },
    ],
    ['missing from the live list', 'gpt-6.1-sol', [{ id: 'gpt-6-luna' }], { state: 'unlisted' }],
    ['current', 'gpt-6.1-sol', undefined, { state: 'current' }],
    ['custom', 'x', undefined, { state: 'unknown' }],
    ['retired', 'gpt-5', undefined, { state: 'retired', replacement: 'gpt-6.1-sol' }],
  ] as const)('%s', (_, id, live, expected) => {
    expect(modelStatus('openai', id, 'chat', TODAY, { live })).toEqual(expected);
  });
});
