// Chat completion clients shared by the Assistant, Transform and the polish:
// the OpenAI-compatible protocol streamed as server-sent events (Groq, OpenAI,
// OpenRouter, the user's custom server), Gemini's generateContent (one piece), and a non-streamed Groq
// request. Hidden reasoning is removed before any text reaches a caller.
// Several calls may run at once; each delivers its pieces in order on the
// page's event loop. No retry, time-out or cancellation of their own.

import { PRODUCT_LINKS, PRODUCT_NAME } from '../../../shared/product';
import { ThinkStreamFilter, stripThinking } from '../../../shared/answer/think';
import { customFetch, customHeaders } from '../custom/connector';
import { chatApiBase, geminiGenerateUrl } from './endpoints';
import { ProviderHttpError } from '../models/httpError';
import { candidateText } from './stt';

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
}

export type TokenSink = (piece: string) => void;

export interface ChatRequest {
  provider: string;
  apiKey: string;
  model: string;
  systemPrompt: string;
  messages: readonly ChatMessage[];
  temperature?: number;
  onToken: TokenSink;
  // Ends the request (the fetch and the reading of its stream) when aborted.
  signal?: AbortSignal;
  /** Custom only: the server's base URL (the route's). */
  baseUrl?: string;
}

export const DEFAULT_TEMPERATURE = 0.2;
export const CUSTOM_NO_CHAT_MODEL_ERROR = 'Custom server: no chat model name — enter one in Models';

/** The whole visible answer; onToken has received the same text in pieces. */
export function chatComplete(request: ChatRequest): Promise<string> {
  const temperature = request.temperature ?? DEFAULT_TEMPERATURE;
  const { provider, apiKey, model, systemPrompt, messages, onToken, signal } = request;
  if (provider === 'gemini') {
    return geminiGenerate(apiKey, model, systemPrompt, messages, temperature, onToken, signal);
  }
  if (provider === 'custom') {
    if (model.trim() === '') return Promise.reject(new Error(CUSTOM_NO_CHAT_MODEL_ERROR));
    return readChatStream(
      customFetch(`${request.baseUrl ?? ''}/chat/completions`, {
        method: 'POST',
        headers: customHeaders(apiKey, { 'Content-Type': 'application/json' }),
        body: openAiBody(model.trim(), systemPrompt, messages, temperature, true),
        signal,
      }),
      'Custom server chat error',
      onToken,
    );
  }
  return streamChatCompletion(
    chatApiBase(provider),
    apiKey,
    model,
    systemPrompt,
    messages,
    temperature,
    onToken,
    signal,
  );
}

function openAiBody(
  model: string,
  systemPrompt: string,
  messages: readonly ChatMessage[],
  temperature: number,
  stream: boolean,
): string {
  return JSON.stringify({
    model,
    messages: [
      { role: 'system', content: systemPrompt },
      ...messages.map(({ role, content }) => ({ role, content })),
    ],
    temperature,
    stream,
  });
}

function pieceOf(payload: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    return '';
  }
  const choices = (parsed as { choices?: unknown } | null)?.choices;
  if (!Array.isArray(choices)) return '';
  const content = (choices[0] as { delta?: { content?: unknown } } | undefined)?.delta?.content;
  return typeof content === 'string' ? content : '';
}

/**
 * OpenAI-compatible streaming client. `base` is one of the chat API bases
 * (see endpoints); OpenRouter's gets its two extra headers.
 */
export async function streamChatCompletion(
  base: string,
  key: string,
  model: string,
  systemPrompt: string,
  messages: readonly ChatMessage[],
  temperature: number,
  onToken: TokenSink,
  signal?: AbortSignal,
): Promise<string> {
  const headers: Record<string, string> = {
    Authorization: `Bearer ${key}`,
    'Content-Type': 'application/json',
  };
  if (base === chatApiBase('openrouter')) {
    headers['HTTP-Referer'] = PRODUCT_LINKS.website;
    headers['X-Title'] = PRODUCT_NAME;
  }
  return readChatStream(
    fetch(`${base}/chat/completions`, {
      method: 'POST',
      headers,
      body: openAiBody(model, systemPrompt, messages, temperature, true),
      signal,
    }),
    'Chat error',
    onToken,
  );
}

/** Reads a chat-completions answer streamed as server-sent events. */
async function readChatStream(
  request: Promise<Response>,
  errorPrefix: string,
  onToken: TokenSink,
): Promise<string> {
  const res = await request;
  if (!res.ok) throw new ProviderHttpError(errorPrefix, res.status, await res.text());

  const filter = new ThinkStreamFilter();
  let full = '';
  let buffer = '';
  const handleLine = (raw: string) => {
    const line = raw.trim();
    if (!line.startsWith('data: ')) return;
    const payload = line.slice(6);
    // "[DONE]" is not the end: reading goes on until the body ends.
    if (payload === '[DONE]') return;
    const piece = pieceOf(payload);
    if (piece === '') return;
    full += piece;
    const visible = filter.push(piece);
    if (visible !== '') onToken(visible);
  };

  if (res.body) {
    const reader = res.body.getReader();
    // One decoder for the whole body, so a character split across reads is joined.
    const decoder = new TextDecoder('utf-8');
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split('\n');
      buffer = lines.pop() ?? '';
      for (const line of lines) handleLine(line);
    }
    // A final line without a line break is not examined.
    decoder.decode();
  }
  const rest = filter.flush();
  if (rest !== '') onToken(rest);
  return stripThinking(full);
}

/** Gemini client: the answer arrives whole and goes to onToken once. */
export async function geminiGenerate(
  key: string,
  model: string,
  systemPrompt: string,
  messages: readonly ChatMessage[],
  temperature: number,
  onToken: TokenSink,
  signal?: AbortSignal,
): Promise<string> {
  const res = await fetch(geminiGenerateUrl(model, key), {
    signal,
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      system_instruction: { parts: [{ text: systemPrompt }] },
      contents: messages.map((m) => ({
        role: m.role === 'assistant' ? 'model' : 'user',
        parts: [{ text: m.content }],
      })),
      generationConfig: { temperature },
    }),
  });
  if (!res.ok) throw new ProviderHttpError('Gemini error', res.status, await res.text());
  const answer = stripThinking(candidateText(await res.json()).trim());
  if (answer !== '') onToken(answer);
  return answer;
}

/** Non-streamed Groq request (the Groq polish); the trimmed visible answer. */
export async function groqChatOnce(
  key: string,
  model: string,
  systemPrompt: string,
  messages: readonly ChatMessage[],
  temperature: number = DEFAULT_TEMPERATURE,
): Promise<string> {
  const res = await fetch(`${chatApiBase('groq')}/chat/completions`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
    body: openAiBody(model, systemPrompt, messages, temperature, false),
  });
  if (!res.ok) throw new ProviderHttpError('Groq chat error', res.status, await res.text());
  const body: unknown = await res.json();
  const choices = (body as { choices?: unknown } | null)?.choices;
  const content = Array.isArray(choices)
    ? (choices[0] as { message?: { content?: unknown } } | undefined)?.message?.content
    : undefined;
  return stripThinking(typeof content === 'string' ? content : '').trim();
}
