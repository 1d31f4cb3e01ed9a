// Google Gemini's models as Corvane offers them. Gemini's chat models also
// transcribe audio; "gemini-3.5-transcribe" is the dedicated transcription
// model reached through the interactions endpoint.
//
// Sources, read 2026-12-15 from stored copies (no live access): Google's
// Gemini deprecations page (ai.google.dev/gemini-api/docs/deprecations: the
// Gemini 3 models listed there, gemini-3.5-flash, gemini-3.5-flash-lite and
// gemini-3.8-flash among them, have no shutdown date announced), reports
// quoting it in November 2026 (gemini-2.5-flash and gemini-2.5-pro shut down
// on 2026-12-01, replaced by gemini-3.5-flash-lite and gemini-3.8-flash),
// and Firebase's notice that gemini-2.0-flash and -lite shut down on
// 2026-06-01. The dedicated transcription model could not be confirmed on
// those pages; it is kept as it was.
import type { ProviderModelTable } from './table';

const CHECKED = '2026-12-15';

export const GEMINI_MODELS_TABLE: ProviderModelTable = {
  defaults: { chat: 'gemini-3.5-flash-lite', transcription: 'gemini-3.5-flash-lite' },
  models: [
    {
      id: 'gemini-3.5-flash-lite',
      label: 'Gemini 3.5 Flash-Lite',
      kind: 'chat+transcription',
      checked: CHECKED,
    },
    {
      id: 'gemini-3.5-flash',
      label: 'Gemini 3.5 Flash',
      kind: 'chat+transcription',
      checked: CHECKED,
    },
    {
      id: 'gemini-3.8-flash',
      label: 'Gemini 3.8 Flash',
      kind: 'chat+transcription',
      checked: CHECKED,
    },
    {
      id: 'gemini-3.5-transcribe',
      label: 'Gemini 3.5 Transcribe',
      kind: 'transcription',
      checked: CHECKED,
    },
    // Shut down already: kept so stored choices can be moved off them.
    ...(
      [
        ['gemini-2.5-flash', 'Gemini 2.5 Flash', '2026-12-01', 'gemini-3.5-flash-lite'],
        ['gemini-2.5-pro', 'Gemini 2.5 Pro', '2026-12-01', 'gemini-3.8-flash'],
        ['gemini-2.0-flash', 'Gemini 2.0 Flash', '2026-06-01', 'gemini-3.5-flash-lite'],
        ['gemini-2.0-flash-lite', 'Gemini 2.0 Flash-Lite', '2026-06-01', 'gemini-3.5-flash-lite'],
      ] as const
    ).map(([id, label, shutdown, replacement]) => ({
      id,
      label,
      kind: 'chat+transcription' as const,
      shutdown,
      replacement,
      checked: CHECKED,
    })),
  ],
};
