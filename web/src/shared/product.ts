// The program's own identity: its version (one source, the project version
// the build injects) and the addresses of the product's pages and contacts.
// The addresses are placeholders until the product has its own.

declare const __CORVANE_VERSION__: string;

export const APP_VERSION: string =
  typeof __CORVANE_VERSION__ === 'string' ? __CORVANE_VERSION__ : '0.0.0-dev';

export const PRODUCT_NAME = 'Corvane';

// Also sent to OpenRouter as the referring site of every request.
const WEBSITE = 'https://corvane.example';

export const PRODUCT_LINKS = Object.freeze({
  website: WEBSITE,
  email: 'hello@corvane.example',
  instagram: 'https://www.instagram.com/corvane.example',
  privacy: `${WEBSITE}/privacy`,
  terms: `${WEBSITE}/terms`,
  about: `${WEBSITE}/about`,
});
