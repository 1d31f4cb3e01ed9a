// The custom server's clients against the fake OpenAI-compatible server,
// which serves under a path prefix on a port of its own.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  startFakeProviders,
  type FakeProviders,
  type ReceivedRequest,
} from '../../../../../tests/fake-providers/server.mjs';
import { chatComplete } from '../providers/chat';
import { CUSTOM_NO_MODEL_ERROR, transcribe } from '../providers/stt';
import { ENGINE_SETTINGS_DEFAULTS, type EngineSettings } from '../providers/settingsTypes';
import { admitCustomOrigin, customFetch, resetConnector } from './connector';
import { checkCustomServer } from './server';

const PREFIX = '/gw/openai/v1';
let fake: FakeProviders;
let base: string;

beforeAll(async () => {
  fake = await startFakeProviders({ compatible: { prefix: PREFIX } });
  base = fake.compatible!.base;
});
beforeEach(async () => {
  fake.reset();
  await admitCustomOrigin(fake.compatible!.origin);
});
afterEach(() => {
  const faulty = fake.received().filter((r) => r.scripted && r.problems.length);
  expect(faulty).toEqual([]);
});
afterAll(async () => {
  resetConnector();
  await fake.close();
});

const settings = (over: Partial<EngineSettings>): EngineSettings => ({
  ...ENGINE_SETTINGS_DEFAULTS,
  customBaseUrl: `${base}/`,
  sttProvider: 'custom',
  customSttModel: 'whisper-local',
  ...over,
});
const clip = () => new Blob([new Uint8Array([26, 69, 223, 163, 1, 2, 3])], { type: 'audio/webm' });
const fields = (r: ReceivedRequest) =>
  Object.fromEntries(
    (r.multipart ?? []).map((p) => [p.name, 'value' in p ? p.value : `file:${p.filename}`]),
  );

describe('transcription through the custom server', () => {
  it.each([
    ['no key: no Authorization at all', '', null, 'fr', { language: 'fr' }],
    ['a key: sent as Bearer', 'sk-local', 'sk-local', 'en', { language: 'en' }],
    ['auto-detect: no language field', '', null, 'auto', {}],
  ])('%s', async (_, key, wanted, language, languageField) => {
    fake.compatible!.set({ key: wanted });
    const text = await transcribe(
      settings({ customApiKey: key, dictationLanguage: language }),
      clip(),
      { prompt: 'Corvane, VS Code', keywords: ['Corvane'] },
    );
    expect(text).toBe('fake transcript');
    const [r] = fake.received();
    expect(r).toMatchObject({
      server: 'compatible',
      path: `${PREFIX}/audio/transcriptions`,
      problems: [],
    });
    expect(r!.headers.authorization).toBe(wanted ? `Bearer ${wanted}` : undefined);
    // OpenAI's keywords list is OpenAI's own: not sent to another server.
    expect(fields(r!)).toEqual({
      file: 'file:recording.webm',
      model: 'whisper-local',
      ...languageField,
      prompt: 'Corvane, VS Code',
    });
  });

  it('a job model overrides the server-wide one; no model at all sends nothing', async () => {
    await transcribe(settings({ sttModel: 'big-whisper' }), clip());
    expect(fields(fake.received()[0]!).model).toBe('big-whisper');
    await expect(transcribe(settings({ customSttModel: '' }), clip())).rejects.toThrow(
      CUSTOM_NO_MODEL_ERROR,
    );
    expect(fake.received()).toHaveLength(1);
  });

  it('a refusal carries the status and body', async () => {
    fake.compatible!.set({ key: 'sk-right' });
    await expect(transcribe(settings({ customApiKey: 'sk-wrong' }), clip())).rejects.toThrow(
      'Custom server transcription error 401: {"error":{"message":"Invalid API key"}}',
    );
  });
});

describe('chat through the custom server', () => {
  it('streams the answer from {base}/chat/completions with the chosen model', async () => {
    const tokens: string[] = [];
    const answer = await chatComplete({
      provider: 'custom',
      apiKey: '',
      baseUrl: base,
      model: 'llama-local',
      systemPrompt: 'Be brief.',
      messages: [{ role: 'user', content: 'Hi' }],
      onToken: (t) => tokens.push(t),
    });
    expect(answer).toBe('Hello from the fake provider.');
    expect(tokens.join('')).toBe(answer);
    const [r] = fake.received();
    expect(r).toMatchObject({ path: `${PREFIX}/chat/completions`, problems: [] });
    expect(r!.json).toMatchObject({
      model: 'llama-local',
      stream: true,
      messages: [
        { role: 'system', content: 'Be brief.' },
        { role: 'user', content: 'Hi' },
      ],
    });
    expect(r!.headers.authorization).toBeUndefined();
  });
});

describe('the key stays with the custom server', () => {
  it('a request for any other origin is refused before it leaves', async () => {
    await expect(
      customFetch(`${fake.origin}/v1/models`, { headers: { Authorization: 'Bearer sk-local' } }),
    ).rejects.toThrow(/not the custom server/);
    expect(fake.received()).toEqual([]);
  });

  it('an answer redirected to another origin is refused', async () => {
    fake.script({
      path: `${PREFIX}/models`,
      status: 307,
      headers: { Location: `${fake.origin}/v1/models` },
    });
    const check = await checkCustomServer(base, 'sk-local');
    expect(check).toMatchObject({ ok: false, kind: 'redirect' });
    // Wherever the redirect led, the key did not go along.
    const elsewhere = fake.received().filter((r) => r.server !== 'compatible');
    expect(elsewhere.every((r) => r.headers.authorization === undefined)).toBe(true);
  });
});

describe('Connect and List models ask {base}/models', () => {
  it.each([
    [
      'a list',
      () => undefined,
      '',
      { ok: true, models: ['whisper-local', 'llama-local', 'qwen-local'] },
    ],
    [
      'a key wanted, none given',
      () => fake.compatible!.set({ key: 'k' }),
      '',
      { kind: 'key', message: 'The server wants an API key (401)' },
    ],
    [
      'a key refused',
      () => fake.compatible!.set({ key: 'k' }),
      'bad',
      { kind: 'key', message: 'The server refused the API key (401)' },
    ],
    [
      'forbidden',
      () => fake.script({ path: `${PREFIX}/models`, status: 403, json: {} }),
      'k',
      { kind: 'key' },
    ],
    [
      'a wrong path',
      () => fake.script({ path: `${PREFIX}/models`, status: 404, body: 'no' }),
      '',
      { kind: 'missing' },
    ],
    [
      'an HTML page',
      () => fake.script({ path: `${PREFIX}/models`, body: '<html>hi</html>' }),
      '',
      { kind: 'not-json' },
    ],
    [
      'JSON without a list',
      () => fake.script({ path: `${PREFIX}/models`, json: { models: 3 } }),
      '',
      { kind: 'not-json' },
    ],
    [
      'a server error',
      () => fake.script({ path: `${PREFIX}/models`, status: 502, body: 'bad gateway' }),
      '',
      { kind: 'status', message: 'Server error 502: bad gateway' },
    ],
  ])('%s', async (_, arrange, key, expected) => {
    arrange();
    expect(await checkCustomServer(base, key)).toMatchObject(expected);
  });

  it('nothing listening: says so', async () => {
    const closed = await startFakeProviders({ compatible: { prefix: '/v1' } });
    const gone = closed.compatible!;
    await closed.close();
    await admitCustomOrigin(gone.origin);
    const check = await checkCustomServer(gone.base, '');
    expect(check).toMatchObject({ ok: false, kind: 'unreachable' });
    if (!check.ok) expect(check.message).toContain(`Could not connect to ${gone.origin}`);
  });
});
