// Full URLs of the provider APIs: the configured origin of each provider
// (see shared/config) plus the program's own paths. Everything in the pages
// that talks to a provider builds its URL here.

import { providerOrigins } from '../../../shared/config';

function joinOrigin(origin: string, path: string): string {
  return origin.replace(/\/+$/, '') + path;
}

/** Base of the OpenAI-compatible chat API of groq, openai or openrouter (any other id: Groq). */
export function chatApiBase(provider: string): string {
  const o = providerOrigins();
  switch (provider) {
    case 'openai':
      return joinOrigin(o.openai, '/v1');
    case 'openrouter':
      return joinOrigin(o.openrouter, '/api/v1');
    default:
      return joinOrigin(o.groq, '/openai/v1');
  }
}

/** A path on Google's Generative Language API (path starting with "/v1beta"). */
export function geminiUrl(path: string, key: string): string {
  return `${joinOrigin(providerOrigins().gemini, path)}?key=${encodeURIComponent(key)}`;
}

export function geminiGenerateUrl(model: string, key: string): string {
  return geminiUrl(`/v1beta/models/${encodeURIComponent(model)}:generateContent`, key);
}

/** A path on OpenRouter's API (path starting with "/api/v1"). */
export function openRouterUrl(pathAndQuery: string): string {
  return joinOrigin(providerOrigins().openrouter, pathAndQuery);
}

/**
 * The model-list request the key checks use: GET /models under the chat base
 * (Bearer key) for groq and openai, GET /v1beta/models with the key in the
 * query for gemini. Resolves with the response; rejects on network failure.
 */
export function requestModelList(
  provider: 'groq' | 'openai' | 'gemini',
  key: string,
): Promise<Response> {
  if (provider === 'gemini') return fetch(geminiUrl('/v1beta/models', key));
  return fetch(`${chatApiBase(provider)}/models`, { headers: { Authorization: `Bearer ${key}` } });
}
