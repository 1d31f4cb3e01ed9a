import { describe, expect, it } from 'vitest';
import { withFakeProviders } from '../testing/useFakeProviders';
import { ENGINE_SETTINGS_DEFAULTS, type EngineSettings } from './settingsTypes';
import {
  GEMINI_TRANSCRIBE_INSTRUCTION,
  KEYWORDS_MAX,
  bytesToBase64,
  cleanKeywords,
  vocabOptions,
  extractGeminiText,
  transcribe,
  transcribeGroq,
} from './stt';

const server = withFakeProviders();
const settings = (over: Partial<EngineSettings>): EngineSettings => ({
  ...ENGINE_SETTINGS_DEFAULTS,
  ...over,
});
const clip = (type = 'audio/webm;codecs=opus') =>
  new Blob([new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0, 255])], { type });

describe('transcribe over HTTP', () => {
  it('Groq: multipart fields in order, fixed model, trimmed prompt, trimmed text', async () => {
    const text = await transcribe(settings({ groqApiKey: ' gk ', sttModel: 'whisper-1' }), clip(), {
      prompt: '  Groq, Corvane ',
    });
    expect(text).toBe('fake transcript');
    const [req] = server.fake.received();
    expect(req.path).toBe('/openai/v1/audio/transcriptions');
    expect(req.headers.authorization).toBe('Bearer gk');
    expect(req.problems).toEqual([]);
    const parts = req.multipart ?? [];
    expect(parts.map((p) => p.name)).toEqual(['file', 'model', 'language', 'prompt']);
    expect(parts[0]).toMatchObject({ filename: 'recording.webm', size: 6, base64: 'GkXfowD/' });
    expect(parts.slice(1)).toEqual([
      { name: 'model', value: 'whisper-large-v3-turbo' },
      { name: 'language', value: 'en' },
      { name: 'prompt', value: 'Groq, Corvane' },
    ]);
  });

  it('OpenAI: route model; a blank prompt sends no prompt field', async () => {
    await transcribe(
      settings({
        sttProvider: 'openai',
        openaiApiKey: 'ok',
        openaiTranscriptionModel: 'gpt-4o-transcribe',
      }),
      clip(),
      { prompt: '   ' },
    );
    const [req] = server.fake.received();
    expect(req.path).toBe('/v1/audio/transcriptions');
    expect(req.multipart?.map((p) => ('value' in p ? `${p.name}=${p.value}` : p.name))).toEqual([
      'file',
      'model=gpt-4o-transcribe',
      'language=en',
    ]);
  });

  it('Gemini chat model: generateContent with instruction, hint and inline audio', async () => {
    server.fake.script({
      path: '/v1beta/models/gemini-3.5-flash-lite:generateContent',
      json: { candidates: [{ content: { parts: [{ text: ' Hello ' }, { text: 'there ' }] } }] },
    });
    const s = settings({ sttProvider: 'gemini', geminiApiKey: 'a b&c' });
    expect(await transcribe(s, clip(''), { vocabHint: ' Groq ' })).toBe('Hello there');
    const [req] = server.fake.received();
    expect(req.query.key).toBe('a b&c');
    expect(req.headers['content-type']).toBe('application/json');
    expect(req.json).toEqual({
      contents: [
        {
          parts: [
            {
              text: `${GEMINI_TRANSCRIBE_INSTRUCTION}\nVocabulary — when you hear these, use these exact spellings: Groq`,
            },
            { inlineData: { mimeType: 'audio/webm', data: 'GkXfowD/' } },
          ],
        },
      ],
    });
  });

  it('Gemini dedicated model: the interactions path', async () => {
    const s = settings({
      sttProvider: 'gemini',
      geminiApiKey: 'gk',
      geminiTranscriptionModel: 'gemini-3.5-transcribe',
    });
    expect(await transcribe(s, clip('audio/ogg'))).toBe('fake transcript');
    const [req] = server.fake.received();
    expect(req.path).toBe('/v1beta/interactions');
    expect(req.json).toEqual({
      model: 'gemini-3.5-transcribe',
      input: [
        { type: 'text', text: GEMINI_TRANSCRIBE_INSTRUCTION },
        { type: 'audio', data: 'GkXfowD/', mime_type: 'audio/ogg' },
      ],
    });
  });

  it.each([
    [
      '/openai/v1/audio/transcriptions',
      settings({ groqApiKey: 'k' }),
      'Groq Whisper error 429: slow down',
    ],
    [
      '/v1/audio/transcriptions',
      settings({ sttProvider: 'openai', openaiApiKey: 'k' }),
      'OpenAI transcription error 429: slow down',
    ],
    [
      '/v1beta/models/gemini-3.5-flash-lite:generateContent',
      settings({ sttProvider: 'gemini', geminiApiKey: 'k' }),
      'Gemini transcription error 429: slow down',
    ],
  ])('%s failure carries status and body', async (path, s, message) => {
    server.fake.script({ path, status: 429, body: 'slow down' });
    await expect(transcribe(s, clip())).rejects.toThrow(message);
  });

  it('fails without any speech-to-text route', async () => {
    await expect(transcribe(settings({ openRouterApiKey: 'k' }), clip())).rejects.toThrow(
      'No STT provider configured — add a key in Models',
    );
    expect(server.fake.received()).toEqual([]);
  });

  it('a missing text field is an empty transcript', async () => {
    server.fake.script({ path: '/openai/v1/audio/transcriptions', json: {} });
    expect(await transcribeGroq('k', clip())).toBe('');
  });
});

describe('dictation language on the transcription requests', () => {
  const whisperFields = (req: ReturnType<typeof server.fake.received>[number]) =>
    (req.multipart ?? []).slice(1).map((p) => ('value' in p ? `${p.name}=${p.value}` : p.name));

  // English (and a stored value this build does not know) keeps the request
  // as it always was; auto-detect leaves the field out.
  it.each([
    ['en', ['model=whisper-large-v3-turbo', 'language=en']],
    ['de', ['model=whisper-large-v3-turbo', 'language=de']],
    ['ja', ['model=whisper-large-v3-turbo', 'language=ja']],
    ['auto', ['model=whisper-large-v3-turbo']],
    ['xx', ['model=whisper-large-v3-turbo', 'language=en']],
    [undefined, ['model=whisper-large-v3-turbo', 'language=en']],
  ])('Groq with %s', async (language, fields) => {
    const s = settings({ groqApiKey: 'k', dictationLanguage: language as string });
    await transcribe(s, clip());
    expect(whisperFields(server.fake.received()[0])).toEqual(fields);
  });

  it.each([
    ['es', ['model=gpt-transcribe', 'language=es', 'prompt=Corvane']],
    ['auto', ['model=gpt-transcribe', 'prompt=Corvane']],
  ])('OpenAI with %s', async (language, fields) => {
    const s = settings({ sttProvider: 'openai', openaiApiKey: 'k', dictationLanguage: language });
    await transcribe(s, clip(), { prompt: 'Corvane' });
    expect(whisperFields(server.fake.received()[0])).toEqual(fields);
  });

  it.each([
    ['en', GEMINI_TRANSCRIBE_INSTRUCTION],
    ['auto', GEMINI_TRANSCRIBE_INSTRUCTION],
    [
      'de',
      `${GEMINI_TRANSCRIBE_INSTRUCTION} The speaker speaks German: write the transcript in German, never translated.\nVocabulary — when you hear these, use these exact spellings: Groq`,
    ],
  ])('Gemini with %s', async (language, instruction) => {
    server.fake.script({
      path: '/v1beta/models/gemini-3.5-flash-lite:generateContent',
      json: { candidates: [{ content: { parts: [{ text: 'Hallo' }] } }] },
    });
    const s = settings({ sttProvider: 'gemini', geminiApiKey: 'k', dictationLanguage: language });
    await transcribe(s, clip(), { vocabHint: language === 'de' ? 'Groq' : undefined });
    const body = server.fake.received()[0].json as { contents: { parts: { text?: string }[] }[] };
    expect(body.contents[0].parts[0].text).toBe(instruction);
  });
});

describe('extractGeminiText', () => {
  it.each([
    [null, ''],
    ['text', ''],
    [
      { candidates: [{ content: { parts: [{ text: 'a' }, { inlineData: {} }, { text: 'b' }] } }] },
      'ab',
    ],
    [{ candidates: [{ content: { parts: [{ text: '  ' }] } }], text: 'hello' }, 'hello'],
    [{ text: 'hello', response: { text: 'hello' } }, 'hello'],
    [
      {
        output: [
          { type: 'text', text: 'one' },
          { type: 'thought', text: 'no' },
          'two',
          { text: ' one ' },
        ],
        transcript: 'three',
        data: { output_text: 'four', output: [{ type: 'thought', text: 'five' }] },
        result: { text: 'ignored: data came first' },
      },
      'one two three four five',
    ],
    [{ response: null, data: { text: 'skipped' } }, ''],
  ])('%j -> %j', (input, expected) => {
    expect(extractGeminiText(input)).toBe(expected);
  });

  it('bytesToBase64 pads and handles large clips', () => {
    expect(bytesToBase64(new Uint8Array([104, 105]))).toBe('aGk=');
    const big = new Uint8Array(200_000).map((_, i) => i & 255);
    expect(bytesToBase64(big)).toBe(Buffer.from(big).toString('base64'));
  });
});

describe('keywords for a model that takes a list of terms', () => {
  it.each([
    ['kept as they are', ['Corvane', 'VS Code'], ['Corvane', 'VS Code']],
    ['a line break becomes a space', ['New\r\nYork', 'a\nb'], ['New York', 'a b']],
    ['white space and control characters squeezed', ['  Tab\there\u0007 '], ['Tab here']],
    ['angle brackets drop the term', ['<b>bold</b>', 'a>b', 'fine'], ['fine']],
    ['empty and blank terms dropped', ['', '   ', '\n'], []],
    ['repeats dropped, first kept', ['Groq', 'Groq', ' Groq'], ['Groq']],
    ['an over-long term dropped', ['x'.repeat(101), 'y'.repeat(100)], ['y'.repeat(100)]],
    [
      'at most KEYWORDS_MAX',
      Array.from({ length: 150 }, (_, i) => `w${i}`),
      Array.from({ length: KEYWORDS_MAX }, (_, i) => `w${i}`),
    ],
  ])('%s', (_, words, expected) => {
    expect(cleanKeywords(words)).toEqual(expected);
  });

  it('only gpt-transcribe gets them, and never Gemini', async () => {
    const entries = [
      { id: '1', word: 'Corvane', enabled: true, createdAt: 0, updatedAt: 0 },
      { id: '2', word: 'Off', enabled: false, createdAt: 0, updatedAt: 0 },
      { id: '3', word: 'x<y', enabled: true, createdAt: 0, updatedAt: 0 },
    ];
    expect(vocabOptions(true, entries).keywords).toBeUndefined();
    const options = vocabOptions(false, entries);
    for (const model of ['gpt-transcribe', 'gpt-4o-transcribe']) {
      await transcribe(
        settings({ sttProvider: 'openai', openaiApiKey: 'k', sttModel: model }),
        clip(),
        options,
      );
    }
    const terms = server.fake
      .received()
      .map((r) =>
        (r.multipart ?? [])
          .filter((p) => p.name === 'keywords[]')
          .map((p) => 'value' in p && p.value),
      );
    expect(terms).toEqual([['Corvane'], []]);
    expect(server.fake.received().map((r) => r.problems)).toEqual([[], []]);
  });
});
