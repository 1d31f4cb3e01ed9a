export {
  PROVIDERS,
  PROVIDER_IDS,
  CLOUD_PROVIDER_IDS,
  type CloudProviderId,
  keyPageLabel,
  type ProviderId,
  type ProviderInfo,
} from './providers';
export { checkProviderKey, type KeyCheckOutcome } from './keyCheck';
export { ProviderLogo } from './ProviderLogo';
