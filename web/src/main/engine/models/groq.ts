// Groq's models as Corvane uses them: fixed per job (the transcription model,
// the Assistant and Transform model, the polish model).
//
// Sources, read 2026-12-15 from stored copies (no live access): Groq's
// deprecations page (console.groq.com/docs/deprecations) could be found but
// its table was not readable in the copy, so no shutdown date is recorded
// for the three models in use. llama-3.3-70b-versatile was retired in August
// 2026 (the day is not known: the end of the month is recorded); GPT-OSS 120B
// is taken as its replacement, as other hosts of Llama 3.3 70B recommend.
import type { ProviderModelTable } from './table';

const CHECKED = '2026-12-15';

export const GROQ_MODELS: ProviderModelTable = {
  defaults: { chat: 'openai/gpt-oss-120b', transcription: 'whisper-large-v3-turbo' },
  models: [
    { id: 'openai/gpt-oss-120b', label: 'GPT-OSS 120B', kind: 'chat', checked: CHECKED },
    { id: 'openai/gpt-oss-20b', label: 'GPT-OSS 20B', kind: 'chat', checked: CHECKED },
    {
      id: 'whisper-large-v3-turbo',
      label: 'Whisper Large v3 Turbo',
      kind: 'transcription',
      checked: CHECKED,
    },
    {
      id: 'llama-3.3-70b-versatile',
      label: 'Llama 3.3 70B Versatile',
      kind: 'chat',
      shutdown: '2026-08-31',
      replacement: 'openai/gpt-oss-120b',
      checked: CHECKED,
    },
  ],
};
