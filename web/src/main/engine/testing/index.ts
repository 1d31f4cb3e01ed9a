// Test helpers for the pages' tests: the provider stand-in server.
export { withFakeProviders } from './useFakeProviders';
