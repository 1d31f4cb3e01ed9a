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
}

export interface FakeProviders {
  port: number;
  origin: string;
  script(entries: ScriptEntry | ScriptEntry[]): void;
  release(gate: string): void;
  reset(): void;
  received(): ReceivedRequest[];
  close(): Promise<void>;
}

export const DEFAULT_CATALOG: unknown[];
export function parseMultipart(
  body: Uint8Array,
  contentType: string,
): MultipartPart[] | null;
export function startFakeProviders(options?: {
  port?: number;
  host?: string;
}): Promise<FakeProviders>;
