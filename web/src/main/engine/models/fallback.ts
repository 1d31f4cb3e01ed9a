// A request answered "this model does not exist" (OpenAI's and Groq's
// `model_not_found` or `model_decommissioned`, Gemini's 404 NOT_FOUND for the
// model in the request) is tried once more with the model that replaces it,
// the provider's current default when the table names none. The model is
// remembered as gone for this run, stored choices naming it are moved off it,
// and the user is told once per model. Main page event loop.
import { chatComplete, type ChatRequest } from '../providers/chat';
import { isProviderId, providerLabel } from '../providers/routing';
import { showToast } from '../session/ops';
import type { ProviderId } from '../providers/settingsTypes';
import { markModelGone, moveStoredChoicesOff } from '../../data/modelChoices';
import { saveSettings } from '../../data/persistence';
import { ProviderHttpError } from './httpError';
import { replacementFor, type ModelUse } from './index';

const GONE_CODES = new Set(['model_not_found', 'model_decommissioned']);

function errorObject(body: string): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(body);
    const error = (parsed as { error?: unknown } | null)?.error;
    return typeof error === 'object' && error !== null ? (error as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Whether the answer says the requested model is unknown or retired. */
export function isModelGoneAnswer(provider: string, status: number, body: string): boolean {
  const error = errorObject(body);
  if (!error) return false;
  if (provider === 'gemini') return status === 404 && error.status === 'NOT_FOUND';
  return (status === 404 || status === 400) && GONE_CODES.has(String(error.code));
}

const told = new Set<string>();

function tellOnce(provider: ProviderId, from: string, to: string): void {
  const k = `${provider}\n${from}`;
  if (told.has(k)) return;
  told.add(k);
  showToast(`${providerLabel(provider)} no longer offers ${from} — using ${to}`, 'info');
}

/**
 * Runs the request with `model`; when the provider answers that the model is
 * gone, runs it once more with its replacement. Resolves with the value and
 * the model that answered.
 */
export async function withCurrentModel<T>(
  provider: ProviderId,
  model: string,
  use: ModelUse,
  run: (model: string) => Promise<T>,
): Promise<{ value: T; model: string }> {
  // The user's own server: its models are the user's to name, none replaces another.
  if (provider === 'custom') return { value: await run(model), model };
  try {
    return { value: await run(model), model };
  } catch (e) {
    if (!(e instanceof ProviderHttpError) || !isModelGoneAnswer(provider, e.status, e.body))
      throw e;
    markModelGone(provider, model);
    const next = replacementFor(provider, model, use, Date.now(), new Set([model]));
    if (next === '' || next === model) throw e;
    tellOnce(provider, model, next);
    void moveStoredChoicesOff(saveSettings, { tell: false }).catch((err) =>
      console.error('Moving stored model choices failed:', err),
    );
    return { value: await run(next), model: next };
  }
}

/** chatComplete, tried once more with the replacement of a model the provider no longer has. */
export async function chatWithCurrentModel(
  request: ChatRequest,
): Promise<{ answer: string; model: string }> {
  if (!isProviderId(request.provider)) {
    return { answer: await chatComplete(request), model: request.model };
  }
  const { value, model } = await withCurrentModel(request.provider, request.model, 'chat', (m) =>
    chatComplete({ ...request, model: m }),
  );
  return { answer: value, model };
}
