import { describe, expect, it } from 'vitest';
import { withFakeProviders } from '../testing/useFakeProviders';
import { PRODUCT_LINKS } from '../../../shared/product';
import { type ChatMessage, chatComplete, groqChatOnce, streamChatCompletion } from './chat';
import { chatApiBase } from './endpoints';

const server = withFakeProviders();
const delta = (content: string) => ({ choices: [{ delta: { content } }] });
const history: ChatMessage[] = [
  { role: 'user', content: 'Hi' },
  { role: 'assistant', content: 'Hello!' },
  { role: 'user', content: 'Capital of France?' },
];

async function ask(provider: string, temperature?: number) {
  const pieces: string[] = [];
  const answer = await chatComplete({
    provider,
    apiKey: 'sk-1',
    model: 'm-1',
    systemPrompt: 'Be brief.',
    messages: history,
    temperature,
    onToken: (p) => pieces.push(p),
  });
  return { answer, pieces };
}

describe('streamed chat completions', () => {
  it.each([
    ['groq', '/openai/v1/chat/completions', false],
    ['openai', '/v1/chat/completions', false],
    ['openrouter', '/api/v1/chat/completions', true],
    ['something-else', '/openai/v1/chat/completions', false],
  ])('%s posts to %s', async (provider, path, openRouterHeaders) => {
    const { answer, pieces } = await ask(provider);
    expect(answer).toBe('Hello from the fake provider.');
    expect(pieces.join('')).toBe('Hello from the fake provider.');
    const [req] = server.fake.received();
    expect(req.path).toBe(path);
    expect(req.headers.authorization).toBe('Bearer sk-1');
    expect(req.headers['content-type']).toBe('application/json');
    expect(req.json).toEqual({
      model: 'm-1',
      messages: [{ role: 'system', content: 'Be brief.' }, ...history],
      temperature: 0.2,
      stream: true,
    });
    expect(req.headers['x-title']).toBe(openRouterHeaders ? 'Corvane' : undefined);
    expect(req.headers['http-referer']).toBe(openRouterHeaders ? PRODUCT_LINKS.website : undefined);
  });

  it('hides a think block spread over pieces, reads past [DONE], skips bad lines', async () => {
    server.fake.script({
      path: '/openai/v1/chat/completions',
      chunks: [
        `data: ${JSON.stringify(delta('Sure. <thi'))}\n`,
        `data: ${JSON.stringify(delta('nk>secret '))}\n\ndata: ${JSON.stringify(delta('plan</thi'))}\n`,
        `data: ${JSON.stringify(delta('nk>Paris'))}\n`,
        'data: [DONE]\n',
        `data:${JSON.stringify(delta(' IGNORED'))}\n`,
        'data: {not json\n',
        ': keep-alive comment\n',
        `event: x\n  data: ${JSON.stringify(delta('!'))}  \r\n`,
        `data: ${JSON.stringify({ choices: [] })}\n`,
        `data: ${JSON.stringify(delta(' unterminated'))}`,
      ],
    });
    const { answer, pieces } = await ask('groq', 0);
    expect(pieces.join('')).toBe('Sure. Paris!');
    expect(pieces.some((p) => /secret|plan|think/.test(p))).toBe(false);
    expect(answer).toBe('Sure. Paris!');
    expect(server.fake.received()[0].json.temperature).toBe(0);
  });

  it('joins a UTF-8 character split across two reads', async () => {
    const first = `data: ${JSON.stringify(delta('A '))}\n`;
    const line = Buffer.from(`data: ${JSON.stringify(delta('café ☕'))}\n`, 'utf8');
    const cut = line.indexOf(Buffer.from('☕')) + 1; // inside the three-byte cup
    server.fake.script({
      path: '/v1/chat/completions',
      chunks: [
        {
          base64: Buffer.concat([Buffer.from(first), line.subarray(0, cut)]).toString('base64'),
          waitFor: 'rest',
        },
        { base64: line.subarray(cut).toString('base64') },
      ],
    });
    const pieces: string[] = [];
    const answer = await streamChatCompletion(
      chatApiBase('openai'),
      'k',
      'm',
      's',
      [],
      0.2,
      (p) => {
        pieces.push(p);
        // The first read has ended inside the cup; only now is the rest sent.
        if (p === 'A ') server.fake.release('rest');
      },
    );
    expect(answer).toBe('A café ☕');
    expect(pieces).toEqual(['A ', 'café ☕']);
  });

  it('hands each visible piece over while the stream is still open', async () => {
    server.fake.script({
      path: '/openai/v1/chat/completions',
      sse: [delta('First'), { waitFor: 'second' }, delta(' second'), '[DONE]'],
    });
    const pieces: string[] = [];
    const answer = await chatComplete({
      provider: 'groq',
      apiKey: 'k',
      model: 'm',
      systemPrompt: '',
      messages: [],
      onToken: (p) => {
        pieces.push(p);
        // The server holds the rest until the first piece has arrived here;
        // a client that waited for the whole body would never finish.
        if (p === 'First') server.fake.release('second');
      },
    });
    expect(pieces).toEqual(['First', ' second']);
    expect(answer).toBe('First second');
  });

  it('fails with status and body', async () => {
    server.fake.script({
      path: '/api/v1/chat/completions',
      status: 402,
      body: '{"error":"credits"}',
    });
    await expect(ask('openrouter')).rejects.toThrow('Chat error 402: {"error":"credits"}');
  });

  it('an open think block at the end shows nothing', async () => {
    server.fake.script({
      path: '/openai/v1/chat/completions',
      sse: [delta('<think>still going'), '[DONE]'],
    });
    const { answer, pieces } = await ask('groq');
    expect(pieces).toEqual([]);
    expect(answer).toBe('<think>still going');
  });
});

describe('Gemini chat', () => {
  it('sends the conversation with role "model" and joins the parts without a space', async () => {
    server.fake.script({
      path: '/v1beta/models/gemini-2.5-pro:generateContent',
      json: {
        candidates: [
          {
            content: {
              parts: [{ text: '<think>x</think> Par' }, { functionCall: {} }, { text: 'is ' }],
            },
          },
        ],
      },
    });
    const pieces: string[] = [];
    const answer = await chatComplete({
      provider: 'gemini',
      apiKey: 'g/k',
      model: 'gemini-2.5-pro',
      systemPrompt: 'Be brief.',
      messages: history,
      temperature: 0,
      onToken: (p) => pieces.push(p),
    });
    expect(answer).toBe('Paris');
    expect(pieces).toEqual(['Paris']);
    const [req] = server.fake.received();
    expect(req.query.key).toBe('g/k');
    expect(req.json).toEqual({
      system_instruction: { parts: [{ text: 'Be brief.' }] },
      contents: [
        { role: 'user', parts: [{ text: 'Hi' }] },
        { role: 'model', parts: [{ text: 'Hello!' }] },
        { role: 'user', parts: [{ text: 'Capital of France?' }] },
      ],
      generationConfig: { temperature: 0 },
    });
  });

  it('an empty answer reaches no callback; errors carry status and body', async () => {
    server.fake.script([
      { path: '/v1beta/models/gemini-2.5-flash:generateContent', json: { candidates: [] } },
      { path: '/v1beta/models/gemini-2.5-flash:generateContent', status: 400, body: 'bad key' },
    ]);
    const pieces: string[] = [];
    const req = {
      provider: 'gemini',
      apiKey: 'k',
      model: 'gemini-2.5-flash',
      systemPrompt: '',
      messages: [],
      onToken: (p: string) => pieces.push(p),
    };
    expect(await chatComplete(req)).toBe('');
    expect(pieces).toEqual([]);
    await expect(chatComplete(req)).rejects.toThrow('Gemini error 400: bad key');
  });
});

describe('groqChatOnce', () => {
  it('asks without streaming and strips the answer', async () => {
    server.fake.script({
      path: '/openai/v1/chat/completions',
      json: { choices: [{ message: { content: '<THINK>hmm</THINK>\n  Polished text.  ' } }] },
    });
    expect(
      await groqChatOnce('k', 'openai/gpt-oss-20b', 'Polish.', [{ role: 'user', content: 'x' }], 0),
    ).toBe('Polished text.');
    const [req] = server.fake.received();
    expect(req.json).toMatchObject({ model: 'openai/gpt-oss-20b', stream: false, temperature: 0 });
    expect(req.headers['x-title']).toBeUndefined();
  });

  it('defaults to temperature 0.2; missing content is empty; errors carry status and body', async () => {
    server.fake.script([
      { path: '/openai/v1/chat/completions', json: { choices: [] } },
      { path: '/openai/v1/chat/completions', status: 500, body: 'boom' },
    ]);
    expect(await groqChatOnce('k', 'm', 's', [])).toBe('');
    expect(server.fake.received()[0].json.temperature).toBe(0.2);
    await expect(groqChatOnce('k', 'm', 's', [])).rejects.toThrow('Groq chat error 500: boom');
  });
});
