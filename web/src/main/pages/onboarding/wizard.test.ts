import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../../data/settings';
import {
  finalSettings,
  initialWizard,
  keysReady,
  keyTestResult,
  nextEnabled,
  stepNav,
  type KeyTest,
  type Wizard,
} from './wizard';

const idle: KeyTest = { state: 'idle' };
const ok: KeyTest = { state: 'ok' };
const keys = (k: Partial<Wizard['keys']>) => ({
  groq: '',
  openai: '',
  gemini: '',
  openrouter: '',
  ...k,
});
const tests = (t: Partial<Wizard['tests']>) => ({
  groq: idle,
  openai: idle,
  gemini: idle,
  openrouter: idle,
  ...t,
});

describe('step navigation', () => {
  it.each([
    [0, { back: null, skip: null, next: 1 }],
    [1, { back: 0, skip: 4, next: 2 }],
    [3, { back: 2, skip: 4, next: 4 }],
    [4, { back: 3, skip: 5, next: 5 }],
    [5, { back: 4, skip: 6, next: 6 }],
    [6, { back: 5, skip: 7, next: 7 }],
    [7, { back: 6, skip: null, next: 'finish' }],
  ])('step %i', (step, nav) => expect(stepNav(step)).toEqual(nav));

  it.each([
    ['a blank name', { step: 0, name: '   ' }, false],
    ['a name', { step: 0, name: ' Ana ' }, true],
    ['a feature screen', { step: 2 }, true],
    ['the microphone unknown', { step: 4, mic: 'unknown' }, false],
    ['the microphone denied', { step: 4, mic: 'denied' }, false],
    ['the microphone granted', { step: 4, mic: 'granted' }, true],
    ['no key', { step: 5 }, false],
    ['terms not agreed', { step: 7, agreed: false }, false],
    ['terms agreed', { step: 7, agreed: true }, true],
  ] as const)('Next with %s', (_, change, enabled) => {
    const w = { ...initialWizard(defaultSettings()), ...change } as Wizard;
    expect(nextEnabled(w)).toBe(enabled);
  });
});

describe('keys ready', () => {
  it.each([
    ['no field filled', keys({}), tests({}), false],
    ['a tested key', keys({ groq: 'gsk' }), tests({ groq: ok }), true],
    [
      'a tested key and an untested one',
      keys({ groq: 'gsk', openai: 'sk' }),
      tests({ groq: ok }),
      false,
    ],
    [
      'a tested key and an emptied one',
      keys({ groq: 'gsk', openai: '  ' }),
      tests({ groq: ok }),
      true,
    ],
    [
      'a failed key',
      keys({ groq: 'gsk' }),
      tests({ groq: { state: 'fail', message: 'x' } }),
      false,
    ],
    ['a key under test', keys({ groq: 'gsk' }), tests({ groq: { state: 'testing' } }), false],
  ])('%s', (_, k, t, ready) => expect(keysReady(k, t)).toBe(ready));
});

describe('key test wording', () => {
  it.each([
    ['groq', { kind: 'ok' }, ok],
    [
      'groq',
      { kind: 'refused', status: 401 },
      { state: 'fail', message: 'Invalid key (401) — check for typos' },
    ],
    [
      'openai',
      { kind: 'refused', status: 500 },
      { state: 'fail', message: 'Request failed (500) — try again' },
    ],
    [
      'openai',
      { kind: 'refused', status: 403 },
      { state: 'fail', message: 'Request failed (403) — try again' },
    ],
    [
      'gemini',
      { kind: 'refused', status: 400 },
      { state: 'fail', message: 'Invalid key — check for typos' },
    ],
    [
      'gemini',
      { kind: 'refused', status: 403 },
      { state: 'fail', message: 'Invalid key — check for typos' },
    ],
    [
      'gemini',
      { kind: 'refused', status: 429 },
      { state: 'fail', message: 'Request failed (429) — try again' },
    ],
    [
      'gemini',
      { kind: 'network' },
      { state: 'fail', message: 'Network error — check your connection' },
    ],
    ['openrouter', { kind: 'lookup', error: 'Error 500' }, { state: 'fail', message: 'Error 500' }],
    ['openrouter', { kind: 'lookup' }, { state: 'fail', message: 'Invalid key' }],
  ] as const)('%s %j', (provider, outcome, result) =>
    expect(keyTestResult(provider, outcome)).toEqual(result),
  );
});

describe('the finish', () => {
  it('stores trimmed names and keys, every provider on groq, the terms version and the start-at-login state in force', () => {
    const current = {
      ...defaultSettings(),
      f9Provider: 'openai',
      sttProvider: 'gemini',
      aiProvider: 'gemini',
      systemPrompt: 'kept',
    };
    const w: Wizard = {
      ...initialWizard(current),
      name: '  Ana  ',
      nickname: ' A ',
      keys: keys({ groq: ' gsk_1 ', gemini: 'AIza-untested ' }),
      launchAtStartup: true,
    };
    const s = finalSettings(current, w, false);
    expect(s).toMatchObject({
      name: 'Ana',
      nickname: 'A',
      groqApiKey: 'gsk_1',
      geminiApiKey: 'AIza-untested',
      openaiApiKey: '',
      aiProvider: 'groq',
      sttProvider: 'groq',
      f9Provider: 'groq',
      f10Provider: 'groq',
      polishProvider: 'groq',
      autoStart: false,
      onboardingDone: true,
      legalAcceptedVersion: '1.0.0',
      systemPrompt: 'kept',
    });
  });

  it('starts from the current settings: terms already accepted, names and keys pre-filled, launch on', () => {
    const w = initialWizard({
      ...defaultSettings(),
      legalAcceptedVersion: '1.0.0',
      name: 'Ana',
      openaiApiKey: 'sk-1',
      autoStart: false,
    });
    expect(w).toMatchObject({
      step: 0,
      agreed: true,
      name: 'Ana',
      launchAtStartup: true,
      mic: 'unknown',
    });
    expect(w.keys.openai).toBe('sk-1');
    expect(initialWizard({ ...defaultSettings(), legalAcceptedVersion: '0.9.0' }).agreed).toBe(
      false,
    );
  });
});
