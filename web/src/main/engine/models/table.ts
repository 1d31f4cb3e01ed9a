// The shape of a provider's model table: every model id Corvane offers or
// has to recognise for one provider, with its kind, the shutdown date the
// provider announced (if any) and the model that replaces it. One table per
// provider (openai.ts, gemini.ts, groq.ts, openrouter.ts); a provider joins by
// adding its file and one line to the registry in index.ts. Pure data.

/**
 * What a model is used for: a chat model, a transcription model, or one that
 * serves both (Gemini's audio-capable chat models).
 */
export type ModelKind = 'chat' | 'transcription' | 'chat+transcription';

/** The kind of job a stored model choice serves. */
export type ModelUse = 'chat' | 'transcription';

export interface ModelEntry {
  id: string;
  label: string;
  kind: ModelKind;
  description?: string;
  /** Shutdown date announced by the provider, "YYYY-MM-DD" (UTC); absent when none. */
  shutdown?: string;
  /** The provider's recommended replacement, for entries with a shutdown date. */
  replacement?: string;
  /** Whether the transcription endpoint takes a `keywords` list for this model. */
  keywords?: boolean;
  /** The day this entry was last checked against the provider's pages, "YYYY-MM-DD". */
  checked: string;
}

export interface ProviderModelTable {
  /** Current defaults: never a model with a shutdown date. */
  defaults: { chat: string; transcription?: string };
  /** In the order the Models page offers them; retired entries are kept for migration. */
  models: readonly ModelEntry[];
}

export function servesUse(entry: ModelEntry, use: ModelUse): boolean {
  return entry.kind === 'chat+transcription' || entry.kind === use;
}
