// Types of server.mjs for the TypeScript tests.

export type Chunk =
  | string
  | { text: string; delayMs?: number; waitFor?: string }
  | { base64: string; delayMs?: number; waitFor?: string }
  | { delayMs?: number; waitFor?: string }
  /** Cuts the connection here: a failure in the middle of an answer. */
  | { destroy: true };

export interface ScriptEntry {
  method?: string;
  /** Exact request path without query, or "*". */
  path: string;
  times?: number;
  status?: number;
  headers?: Record<string, string>;
  delayMs?: number;
  json?: unknown;
  body?: string;
  chunks?: Chunk[];
  /** Records when each chunk was written, as `sent` on the received request. */
  stamp?: boolean;
  /** Each element becomes "data: <payload>\n\n" (objects as JSON); delay/gate objects pass through. */
  sse?: Array<string | object>;
}

export type MultipartPart =
  | { name: string; value: string }
  | {
      name: string;
      filename: string;
      contentType: string;
      size: number;
      base64: string;
    };

export interface ReceivedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  at: number;
  /** When the answer ended. */
  doneAt?: number;
  /** With `stamp`: when each chunk was written. */
  sent?: number[];
  body?: string;
  json?: any;
  multipart?: MultipartPart[] | null;
  /** What the server found wrong with the request by the provider's rules. */
  problems: string[];
  /** Answered from a script (sent whatever the problems). */
  scripted: boolean;
  /** "compatible" for a request to the OpenAI-compatible server. */
  server?: 'compatible';
}

export interface CompatibleServer {
  port: number;
  origin: string;
  /** The origin with the path prefix: what a user enters as the base URL. */
  base: string;
  /** The key it wants (null: none) and the models it lists. */
  set(change: { key?: string | null; listed?: string[] }): void;
}

/** One entry of a provider's model list; OpenAI's carries its shutdown date. */
export interface ListedModel {
  id: string;
  shutdown_date?: string | null;
}

export interface FakeProviders {
  port: number;
  origin: string;
  script(entries: ScriptEntry | ScriptEntry[]): void;
  release(gate: string): void;
  reset(): void;
  /** What a provider's model list holds and which ids it answers "model not found" for. */
  models(change: {
    provider: 'openai' | 'groq' | 'gemini';
    listed?: Array<ListedModel | string>;
    gone?: string[];
  }): void;
  received(): ReceivedRequest[];
  /** Present when started with `compatible`. */
  compatible?: CompatibleServer;
  close(): Promise<void>;
}

export const DEFAULT_CATALOG: unknown[];
export const DEFAULT_MODELS: Record<'openai' | 'groq' | 'gemini', ListedModel[]>;
export const DEFAULT_GONE: Record<'openai' | 'groq' | 'gemini', string[]>;
export function parseMultipart(
  body: Uint8Array,
  contentType: string,
): MultipartPart[] | null;
export const DEFAULT_COMPATIBLE_MODELS: string[];
export function startFakeProviders(options?: {
  port?: number;
  host?: string;
  compatible?: { prefix?: string; key?: string | null; listed?: string[] } | null;
}): Promise<FakeProviders>;
