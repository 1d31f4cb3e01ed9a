// What the pages use of the text handling: dictionary files, the dictation
// languages, the application profiles and the display formats.
export { exportDictionary, exportFileName, importDictionary } from './dictionary';
export { formatAge, formatContext, formatPrice } from './format';
export { AUTO_DETECT, DICTATION_LANGUAGES, dictationLanguage } from './languages';
export { PROFILES, profileById } from './profiles';
export {
  PASTE_METHODS,
  appKey,
  isPasteMethod,
  normalisePasteRules,
  type PasteMethod,
  type PasteRule,
} from './pasteRules';
