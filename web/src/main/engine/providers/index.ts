// What the pages use of the providers: ids and labels, the model choices a
// job offers, the OpenRouter catalog and a server's model list. The wire
// clients (stt, chat) stay behind the session controllers.
export {
  fetchCatalog,
  isCatalogStale,
  lookupOpenRouterKey,
  readCatalog,
  writeCatalog,
  type CatalogCache,
  type CatalogModel,
} from './catalog';
export { requestModelList } from './endpoints';
export {
  GEMINI_DEFAULT,
  GROQ_CHAT_MODEL,
  GROQ_POLISH_MODEL,
  GROQ_STT_MODEL,
  hasKey,
  modelLabel,
  modelOptions,
  OPENAI_CHAT_DEFAULT,
  OPENAI_STT_DEFAULT,
  OPENROUTER_CHAT_DEFAULT,
  providerLabel,
  resolveSttRoute,
  type ModelOption,
} from './routing';
export {
  CLOUD_PROVIDER_IDS,
  PROVIDER_IDS,
  type CloudProviderId,
  type ProviderId,
} from './settingsTypes';
