// What the pages use of the user's own server: checking its address, letting
// its origin in, and probing it.
export { checkBaseUrl, customOrigin, HTTP_NOTICE } from './baseUrl';
export { admitCustomOrigin, resetConnector } from './connector';
export { checkCustomServer, type ServerCheck } from './server';
