import { describe, expect, it } from 'vitest';
import type { CatalogModel } from '../../engine/providers';
import { defaultSettings } from '../../data/settings';
import { candidateSettings, choicesFromSettings, sameAsStored } from './choices';
import { filterModels, placePopup } from './picker';

describe('choice fields', () => {
  it('an unset job provider falls back to the general one, then groq', () => {
    const c = choicesFromSettings({
      ...defaultSettings(),
      aiProvider: 'gemini',
      f9Provider: '',
      polishProvider: 'openai',
    });
    expect([c.f9Provider, c.polishProvider, c.sttProvider]).toEqual(['gemini', 'openai', 'groq']);
    expect(
      choicesFromSettings({ ...defaultSettings(), aiProvider: '', f10Provider: '' }).f10Provider,
    ).toBe('groq');
  });

  it('a save trims the models, restores blank carried defaults, and follows the voice provider', () => {
    const c = {
      ...choicesFromSettings(defaultSettings()),
      sttProvider: 'openai',
      f9Model: '  gpt-4o ',
      openaiModel: '  ',
      openRouterModel: '',
      geminiTranscriptionModel: ' g-t ',
    };
    expect(candidateSettings(defaultSettings(), c)).toMatchObject({
      sttProvider: 'openai',
      aiProvider: 'openai',
      f9Model: 'gpt-4o',
      openaiModel: 'gpt-6-luna',
      openRouterModel: 'openrouter/auto',
      geminiTranscriptionModel: 'g-t',
    });
  });

  it('a candidate equal to the stored settings saves nothing', () => {
    const stored = defaultSettings();
    expect(sameAsStored(candidateSettings(stored, choicesFromSettings(stored)), stored)).toBe(true);
    const changed = { ...choicesFromSettings(stored), polishModel: 'x' };
    expect(sameAsStored(candidateSettings(stored, changed), stored)).toBe(false);
  });
});

const model = (id: string, name: string, free = false): CatalogModel => ({
  id,
  name,
  free,
  contextLength: 0,
  promptPer1M: free ? 0 : 1,
  completionPer1M: free ? 0 : 1,
  created: 0,
});

describe('picker filtering', () => {
  const list = [
    model('openrouter/free', 'Free Models Router', true),
    model('meta-llama/llama-3.3-70b-instruct:free', 'Meta: Llama 3.3 70B (free)', true),
    model('anthropic/claude-3.5-sonnet', 'Anthropic: Claude 3.5 Sonnet'),
    model('openai/gpt-4o', 'OpenAI: GPT-4o'),
  ];
  it.each([
    [
      '',
      false,
      [
        'openrouter/free',
        'meta-llama/llama-3.3-70b-instruct:free',
        'anthropic/claude-3.5-sonnet',
        'openai/gpt-4o',
      ],
    ],
    ['  CLAUDE ', false, ['anthropic/claude-3.5-sonnet']],
    ['openai/', false, ['openai/gpt-4o']],
    ['', true, ['openrouter/free', 'meta-llama/llama-3.3-70b-instruct:free']],
    ['llama', true, ['meta-llama/llama-3.3-70b-instruct:free']],
    ['gpt', true, []],
  ])('search %j, free only %s', (search, free, ids) =>
    expect(filterModels(list, search, free).map((m) => m.id)).toEqual(ids),
  );
});

describe('picker placement', () => {
  const vp = { width: 1200, height: 800 };
  const button = (left: number, top: number, width = 400) => ({
    left,
    top,
    bottom: top + 36,
    width,
  });
  it.each([
    [
      'room below: downwards, 6 px under the button',
      button(100, 100),
      vp,
      { left: 100, top: 142, width: 400, upward: false },
    ],
    [
      'little room below, plenty above: upwards',
      button(100, 600),
      vp,
      { left: 100, top: 264, width: 400, upward: true },
    ],
    [
      'little room either way: downwards, kept 120 px above the bottom',
      button(100, 350),
      { width: 1200, height: 700 },
      { left: 100, top: 392, width: 400, upward: false },
    ],
    [
      'near the bottom edge, downwards is capped',
      button(100, 300),
      { width: 1200, height: 400 },
      { left: 100, top: 280, width: 400, upward: false },
    ],
    [
      'a narrow button gets 300 px',
      button(100, 100, 120),
      vp,
      { left: 100, top: 142, width: 300, upward: false },
    ],
    [
      'near the right edge it moves left',
      button(1000, 100),
      vp,
      { left: 792, top: 142, width: 400, upward: false },
    ],
    [
      'a window narrower than the popup keeps the left margin',
      button(20, 100, 500),
      { width: 310, height: 800 },
      { left: 8, top: 142, width: 300, upward: false },
    ],
    [
      'upwards never above 8 px',
      button(100, 380),
      { width: 1200, height: 500 },
      { left: 100, top: 44, width: 400, upward: true },
    ],
  ])('%s', (_, b, v, placement) => expect(placePopup(b, v)).toEqual(placement));
});
