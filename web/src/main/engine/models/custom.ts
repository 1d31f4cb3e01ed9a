// The custom OpenAI-compatible server: the user names its models, so there
// is nothing to offer, retire or replace. Pure data.
import type { ProviderModelTable } from './table';

export const CUSTOM_MODELS: ProviderModelTable = {
  defaults: { chat: '' },
  models: [],
};
