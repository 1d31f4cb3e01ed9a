// OpenRouter suggestions, offered while no catalog is loaded (the catalog
// itself is the live list for OpenRouter).
//
// Sources, read 2026-12-15 from stored copies (no live access): Anthropic's
// release notes (the Claude Sonnet 3.5 models were retired in October 2025;
// requests to them return an error) and the Gemini shutdown of 2026-12-01
// above. OpenRouter's own pages were not available; which Claude model is
// current there could not be confirmed, so the default is OpenRouter's Auto
// Router, whose id does not retire. openai/gpt-4o is expected to follow
// OpenAI's 2027-01-14 shutdown, but OpenRouter's date was not confirmed.
import type { ProviderModelTable } from './table';

const CHECKED = '2026-12-15';

export const OPENROUTER_MODELS: ProviderModelTable = {
  defaults: { chat: 'openrouter/auto' },
  models: [
    { id: 'openrouter/auto', label: 'Auto Router', kind: 'chat', checked: CHECKED },
    { id: 'openai/gpt-4o', label: 'GPT-4o (via OpenRouter)', kind: 'chat', checked: CHECKED },
    {
      id: 'meta-llama/llama-3.3-70b-instruct',
      label: 'Llama 3.3 70B',
      kind: 'chat',
      checked: CHECKED,
    },
    {
      id: 'anthropic/claude-3.5-sonnet',
      label: 'Claude 3.5 Sonnet',
      kind: 'chat',
      shutdown: '2025-10-22',
      replacement: 'openrouter/auto',
      checked: CHECKED,
    },
    {
      id: 'google/gemini-2.5-flash',
      label: 'Gemini 2.5 Flash (via OpenRouter)',
      kind: 'chat',
      shutdown: '2026-12-01',
      replacement: 'openrouter/auto',
      checked: CHECKED,
    },
  ],
};
