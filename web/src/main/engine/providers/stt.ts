// Speech-to-text clients (Groq Whisper, OpenAI, Gemini, a custom
// OpenAI-compatible server) and the dispatcher
// that picks one with the current settings. Each call is one independent
// request on the main page's event loop: no retry, no time-out of its own.

import { vocabList, vocabWords } from '../text/dictionary';
import { type DictionaryEntry } from '../../data/dictionaryEntries';
import { customFetch, customHeaders } from '../custom/connector';
import { chatApiBase, geminiGenerateUrl, geminiUrl } from './endpoints';
import { AUTO_DETECT, dictationLanguage, englishName } from '../text/languages';
import { withCurrentModel } from '../models/fallback';
import { ProviderHttpError } from '../models/httpError';
import { defaultModel, modelEntry, takesKeywords } from '../models';
import { resolveSttRoute } from './routing';
import type { EngineSettings } from './settingsTypes';

export interface TranscribeOptions {
  /** Vocabulary list for Groq and OpenAI; omitted when blank. */
  prompt?: string;
  /** The same list for Gemini, placed in its instruction; omitted when blank. */
  vocabHint?: string;
  /** The dictionary's words, for a model that takes a list of terms (OpenAI's gpt-transcribe). */
  keywords?: readonly string[];
  /** Ends the request (the caller's deadline); the call then rejects. */
  signal?: AbortSignal;
}

/**
 * The user's vocabulary where the provider takes it: Gemini in its
 * instruction, the others as the prompt and, for a model that takes terms,
 * as keywords too.
 */
export function vocabOptions(
  gemini: boolean,
  entries: readonly DictionaryEntry[],
): TranscribeOptions {
  const list = vocabList(entries);
  return {
    prompt: !gemini && list ? list : undefined,
    vocabHint: gemini && list ? list : undefined,
    keywords: gemini ? undefined : cleanKeywords(vocabWords(entries)),
  };
}

// OpenAI refuses the whole request when one term holds a line break or an
// angle bracket; a term of a few hundred characters is no word to listen for.
const KEYWORD_MAX_CHARS = 100;
export const KEYWORDS_MAX = 100;

/**
 * Terms as the keywords list accepts them: one line each (runs of white
 * space, line breaks included, become one space), none holding "<" or ">",
 * none empty, over-long or repeated, at most KEYWORDS_MAX.
 */
export function cleanKeywords(words: readonly string[]): string[] {
  const out: string[] = [];
  for (const w of words) {
    const term = w.replace(/[\s\p{Cc}\u2028\u2029]+/gu, ' ').trim();
    if (term === '' || /[<>]/.test(term) || term.length > KEYWORD_MAX_CHARS) continue;
    if (out.includes(term)) continue;
    out.push(term);
    if (out.length === KEYWORDS_MAX) break;
  }
  return out;
}

export const CLIP_FILE_NAME = 'recording.webm';
export const DEFAULT_CLIP_TYPE = 'audio/webm';
export const NO_STT_ROUTE_ERROR = 'No STT provider configured — add a key in Models';

export const GEMINI_TRANSCRIBE_INSTRUCTION =
  'Transcribe the following audio recording into clean written text. Output ONLY the transcript, no preamble or explanation. Remove filler words (um, uh, er, ah) and false starts. Fix capitalization and punctuation. If the speaker corrects themselves ("X, sorry, Y"), keep only the final version Y.';
const GEMINI_VOCAB_PREFIX = 'Vocabulary — when you hear these, use these exact spellings: ';

// Gemini is told the language in words; auto-detect adds nothing.
export function geminiLanguageSentence(language: string = 'en'): string {
  const name = englishName(language);
  return name
    ? ` The speaker speaks ${name}: write the transcript in ${name}, never translated.`
    : '';
}

export function geminiInstruction(vocabHint?: string, language: string = 'en'): string {
  const hint = (vocabHint ?? '').trim();
  const base =
    GEMINI_TRANSCRIBE_INSTRUCTION + (language === 'en' ? '' : geminiLanguageSentence(language));
  return hint === '' ? base : `${base}\n${GEMINI_VOCAB_PREFIX}${hint}`;
}

export async function transcribe(
  settings: EngineSettings,
  clip: Blob,
  options: TranscribeOptions = {},
): Promise<string> {
  return (await transcribeNamingModel(settings, clip, options)).text;
}

/** transcribe, with the model that answered (a retired one's replacement after a retry). */
export async function transcribeNamingModel(
  settings: EngineSettings,
  clip: Blob,
  options: TranscribeOptions = {},
): Promise<{ text: string; model: string }> {
  const route = resolveSttRoute(settings);
  if (!route) throw new Error(NO_STT_ROUTE_ERROR);
  const language = dictationLanguage(settings.dictationLanguage);
  const { signal } = options;
  // A model the provider no longer has is tried once more with its replacement.
  const answered = await withCurrentModel(route.provider, route.model, 'transcription', (model) => {
    switch (route.provider) {
      case 'openai':
        return transcribeOpenAI(route.key, clip, model, options.prompt, language, signal, {
          keywords: options.keywords,
        });
      case 'custom':
        return transcribeCustom(
          route.baseUrl ?? '',
          route.key,
          clip,
          model,
          options.prompt,
          language,
          signal,
        );
      case 'gemini':
        return transcribeGemini(
          route.key,
          clip,
          model,
          // The replacement of a dedicated model is dedicated when the table says it only transcribes.
          model === route.model
            ? route.dedicated === true
            : modelEntry('gemini', model)?.kind === 'transcription',
          options.vocabHint,
          language,
          signal,
        );
      default:
        return transcribeGroq(route.key, clip, options.prompt, language, signal);
    }
  });
  return { text: answered.value, model: answered.model };
}

// `language`: an ISO 639-1 code, or "auto" to let the service detect it
// (the field is then left out).
// `keywords`: sent as repeated "keywords[]" fields, the way array fields of
// this endpoint's multipart form are written.
function whisperForm(
  clip: Blob,
  model: string,
  prompt?: string,
  language = 'en',
  keywords: readonly string[] = [],
): FormData {
  const form = new FormData();
  form.append('file', clip, CLIP_FILE_NAME);
  form.append('model', model);
  if (language !== AUTO_DETECT) form.append('language', language);
  const p = (prompt ?? '').trim();
  if (p !== '') form.append('prompt', p);
  for (const k of keywords) form.append('keywords[]', k);
  return form;
}

async function whisperRequest(
  url: string,
  key: string,
  form: FormData,
  errorPrefix: string,
  signal?: AbortSignal,
  {
    send = fetch,
    headers = { Authorization: `Bearer ${key}` },
  }: {
    send?: (url: string, init: RequestInit) => Promise<Response>;
    headers?: Record<string, string>;
  } = {},
): Promise<string> {
  const res = await send(url, {
    method: 'POST',
    headers,
    body: form,
    signal,
  });
  if (!res.ok) throw new ProviderHttpError(errorPrefix, res.status, await res.text());
  const body: unknown = await res.json();
  const text =
    typeof body === 'object' && body !== null ? (body as { text?: unknown }).text : undefined;
  return typeof text === 'string' ? text.trim() : '';
}

export function transcribeGroq(
  key: string,
  clip: Blob,
  prompt?: string,
  language?: string,
  signal?: AbortSignal,
): Promise<string> {
  return whisperRequest(
    `${chatApiBase('groq')}/audio/transcriptions`,
    key,
    whisperForm(clip, 'whisper-large-v3-turbo', prompt, language),
    'Groq Whisper error',
    signal,
  );
}

export function transcribeOpenAI(
  key: string,
  clip: Blob,
  model: string,
  prompt?: string,
  language?: string,
  signal?: AbortSignal,
  { keywords }: { keywords?: readonly string[] } = {},
): Promise<string> {
  const m = model.trim() || defaultModel('openai', 'transcription');
  // Only a model documented to take a list of terms gets one.
  const terms = takesKeywords('openai', m) ? cleanKeywords(keywords ?? []) : [];
  return whisperRequest(
    `${chatApiBase('openai')}/audio/transcriptions`,
    key,
    whisperForm(clip, m, prompt, language, terms),
    'OpenAI transcription error',
    signal,
  );
}

export const CUSTOM_NO_MODEL_ERROR =
  'Custom server: no model name for speech-to-text — enter one in Models';

/**
 * The custom server's transcription: OpenAI's request under the server's own
 * base URL (its path kept), the key only when one is set.
 */
export function transcribeCustom(
  baseUrl: string,
  key: string,
  clip: Blob,
  model: string,
  prompt?: string,
  language?: string,
  signal?: AbortSignal,
): Promise<string> {
  if (model.trim() === '') return Promise.reject(new Error(CUSTOM_NO_MODEL_ERROR));
  return whisperRequest(
    `${baseUrl}/audio/transcriptions`,
    key,
    whisperForm(clip, model.trim(), prompt, language),
    'Custom server transcription error',
    signal,
    { send: customFetch, headers: customHeaders(key) },
  );
}

/** Standard Base64 with padding. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000; // keeps the argument list of fromCharCode small
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

export async function transcribeGemini(
  key: string,
  clip: Blob,
  model: string,
  dedicated: boolean,
  vocabHint?: string,
  language?: string,
  signal?: AbortSignal,
): Promise<string> {
  const data = bytesToBase64(new Uint8Array(await clip.arrayBuffer()));
  const mimeType = clip.type || DEFAULT_CLIP_TYPE;
  const instruction = geminiInstruction(vocabHint, language);
  const [url, body] = dedicated
    ? [
        geminiUrl('/v1beta/interactions', key),
        {
          model,
          input: [
            { type: 'text', text: instruction },
            { type: 'audio', data, mime_type: mimeType },
          ],
        },
      ]
    : [
        geminiGenerateUrl(model, key),
        { contents: [{ parts: [{ text: instruction }, { inlineData: { mimeType, data } }] }] },
      ];
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal,
  });
  if (!res.ok)
    throw new ProviderHttpError('Gemini transcription error', res.status, await res.text());
  return extractGeminiText(await res.json());
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Texts of the parts of the first candidate, joined without separator. */
export function candidateText(r: unknown): string {
  if (!isRecord(r) || !Array.isArray(r.candidates)) return '';
  const first: unknown = r.candidates[0];
  const content = isRecord(first) ? first.content : undefined;
  const parts = isRecord(content) ? content.parts : undefined;
  if (!Array.isArray(parts)) return '';
  return parts
    .map((p: unknown) => (isRecord(p) && typeof p.text === 'string' ? p.text : ''))
    .join('');
}

const TEXT_FIELDS = ['transcript', 'output_text', 'text'] as const;

/** The transcript in a Gemini answer, from either response shape. */
export function extractGeminiText(r: unknown): string {
  if (!isRecord(r)) return '';
  const direct = candidateText(r).trim();
  if (direct !== '') return direct;

  const found: string[] = [];
  if (Array.isArray(r.output)) {
    for (const item of r.output as unknown[]) {
      if (typeof item === 'string') found.push(item);
      else if (
        isRecord(item) &&
        typeof item.text === 'string' &&
        (item.type === undefined || item.type === 'text' || item.type === 'transcript')
      ) {
        found.push(item.text);
      }
    }
  }
  for (const f of TEXT_FIELDS) if (typeof r[f] === 'string') found.push(r[f] as string);
  const nestedKey = (['response', 'data', 'result'] as const).find(
    (k) => k in r && r[k] !== undefined,
  );
  const nested = nestedKey ? r[nestedKey] : undefined;
  if (isRecord(nested)) {
    for (const f of TEXT_FIELDS) if (typeof nested[f] === 'string') found.push(nested[f] as string);
    if (Array.isArray(nested.output)) {
      for (const item of nested.output as unknown[]) {
        if (isRecord(item) && typeof item.text === 'string') found.push(item.text);
      }
    }
  }
  const unique: string[] = [];
  for (const t of found.map((s) => s.trim())) if (t !== '' && !unique.includes(t)) unique.push(t);
  return unique.join(' ');
}
