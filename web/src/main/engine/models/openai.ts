// OpenAI's models as Corvane offers them (chat and file transcription).
//
// Sources, read 2026-12-15 from stored copies (no live access): OpenAI's
// deprecations page (developers.openai.com/api/docs/deprecations: GET
// /v1/models carries `shutdown_date` as "YYYY-MM-DD"; gpt-5 → gpt-6.1-sol and
// gpt-5-mini → gpt-6.1-terra on 2026-12-11), its speech-to-text guide
// (gpt-transcribe is the recommended file model on /v1/audio/transcriptions),
// and reports quoting the deprecations page of October 2026: gpt-4o,
// gpt-4o-mini, gpt-4.1 and gpt-4.1-mini shut down on 2027-01-14 with
// gpt-6-luna named as the replacement (one report names gpt-6.1-sol for
// gpt-4o and gpt-4.1 instead); whisper-1, gpt-4o-transcribe and
// gpt-4o-mini-transcribe shut down on 2027-02-26, replaced by gpt-transcribe.
// Where no replacement could be read (the 2026-10-23 shutdowns, gpt-5-nano)
// the entry points at the current default.
import type { ProviderModelTable } from './table';

const CHECKED = '2026-12-15';

export const OPENAI_MODELS: ProviderModelTable = {
  defaults: { chat: 'gpt-6-luna', transcription: 'gpt-transcribe' },
  models: [
    { id: 'gpt-6-luna', label: 'GPT-6 Luna', kind: 'chat', checked: CHECKED },
    { id: 'gpt-6.1-sol', label: 'GPT-6.1 Sol', kind: 'chat', checked: CHECKED },
    { id: 'gpt-6.1-terra', label: 'GPT-6.1 Terra', kind: 'chat', checked: CHECKED },
    ...(
      [
        ['gpt-4o-mini', 'GPT-4o mini'],
        ['gpt-4o', 'GPT-4o'],
        ['gpt-4.1-mini', 'GPT-4.1 mini'],
        ['gpt-4.1', 'GPT-4.1'],
      ] as const
    ).map(([id, label]) => ({
      id,
      label,
      kind: 'chat' as const,
      shutdown: '2027-01-14',
      replacement: 'gpt-6-luna',
      checked: CHECKED,
    })),
    {
      id: 'gpt-transcribe',
      label: 'GPT Transcribe',
      kind: 'transcription',
      description: 'Recommended, takes your dictionary words',
      keywords: true,
      checked: CHECKED,
    },
    ...(
      [
        ['gpt-4o-mini-transcribe', 'GPT-4o mini Transcribe', 'Fast with strong accuracy'],
        ['gpt-4o-transcribe', 'GPT-4o Transcribe', 'Most accurate'],
        ['whisper-1', 'Whisper v2', 'Classic, inexpensive'],
      ] as const
    ).map(([id, label, description]) => ({
      id,
      label,
      kind: 'transcription' as const,
      description,
      shutdown: '2027-02-26',
      replacement: 'gpt-transcribe',
      checked: CHECKED,
    })),
    // Shut down already: kept so stored choices can be moved off them.
    ...(
      [
        ['gpt-5', 'GPT-5', '2026-12-11', 'gpt-6.1-sol'],
        ['gpt-5-mini', 'GPT-5 mini', '2026-12-11', 'gpt-6.1-terra'],
        ['gpt-5-nano', 'GPT-5 nano', '2026-12-11', 'gpt-6-luna'],
        ['gpt-4.1-nano', 'GPT-4.1 nano', '2026-10-23', 'gpt-6-luna'],
        ['o4-mini', 'o4-mini', '2026-10-23', 'gpt-6-luna'],
        ['gpt-4-turbo', 'GPT-4 Turbo', '2026-10-23', 'gpt-6-luna'],
        ['gpt-3.5-turbo', 'GPT-3.5 Turbo', '2026-10-23', 'gpt-6-luna'],
      ] as const
    ).map(([id, label, shutdown, replacement]) => ({
      id,
      label,
      kind: 'chat' as const,
      shutdown,
      replacement,
      checked: CHECKED,
    })),
  ],
};
