export {
  PROVIDERS,
  PROVIDER_IDS,
  keyPageLabel,
  type ProviderId,
  type ProviderInfo,
} from './providers';
export { checkProviderKey, type KeyCheckOutcome } from './keyCheck';
export { ProviderLogo } from './ProviderLogo';
