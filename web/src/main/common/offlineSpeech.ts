// What the pages say about dictation on this computer, in the same words on
// the Models page and in the onboarding.
export const OFFLINE_WORKS_NOW =
  'Offline dictation works now, on this computer: English, basic accuracy, no punctuation.';
export const KEY_GIVES =
  'A key gives better accuracy, punctuation, other languages, the Assistant and Transform.';
