// The languages a user can dictate in: ISO 639-1 codes that the Whisper and
// Gemini transcription services accept, each with the name its speakers use
// (shown in the Settings select) and its English name (used inside prompts,
// which are written in English). Pure data and functions.

export const AUTO_DETECT = 'auto';
export const DEFAULT_DICTATION_LANGUAGE = 'en';

export interface DictationLanguage {
  code: string;
  /** The language's own name for itself. */
  name: string;
  english: string;
}

export const DICTATION_LANGUAGES: readonly DictationLanguage[] = [
  { code: 'af', name: 'Afrikaans', english: 'Afrikaans' },
  { code: 'ar', name: 'العربية', english: 'Arabic' },
  { code: 'hy', name: 'Հայերեն', english: 'Armenian' },
  { code: 'az', name: 'Azərbaycan dili', english: 'Azerbaijani' },
  { code: 'be', name: 'Беларуская', english: 'Belarusian' },
  { code: 'bs', name: 'Bosanski', english: 'Bosnian' },
  { code: 'bg', name: 'Български', english: 'Bulgarian' },
  { code: 'ca', name: 'Català', english: 'Catalan' },
  { code: 'zh', name: '中文', english: 'Chinese' },
  { code: 'hr', name: 'Hrvatski', english: 'Croatian' },
  { code: 'cs', name: 'Čeština', english: 'Czech' },
  { code: 'da', name: 'Dansk', english: 'Danish' },
  { code: 'nl', name: 'Nederlands', english: 'Dutch' },
  { code: 'en', name: 'English', english: 'English' },
  { code: 'et', name: 'Eesti', english: 'Estonian' },
  { code: 'fi', name: 'Suomi', english: 'Finnish' },
  { code: 'fr', name: 'Français', english: 'French' },
  { code: 'gl', name: 'Galego', english: 'Galician' },
  { code: 'de', name: 'Deutsch', english: 'German' },
  { code: 'el', name: 'Ελληνικά', english: 'Greek' },
  { code: 'he', name: 'עברית', english: 'Hebrew' },
  { code: 'hi', name: 'हिन्दी', english: 'Hindi' },
  { code: 'hu', name: 'Magyar', english: 'Hungarian' },
  { code: 'is', name: 'Íslenska', english: 'Icelandic' },
  { code: 'id', name: 'Bahasa Indonesia', english: 'Indonesian' },
  { code: 'it', name: 'Italiano', english: 'Italian' },
  { code: 'ja', name: '日本語', english: 'Japanese' },
  { code: 'kn', name: 'ಕನ್ನಡ', english: 'Kannada' },
  { code: 'kk', name: 'Қазақ тілі', english: 'Kazakh' },
  { code: 'ko', name: '한국어', english: 'Korean' },
  { code: 'lv', name: 'Latviešu', english: 'Latvian' },
  { code: 'lt', name: 'Lietuvių', english: 'Lithuanian' },
  { code: 'mk', name: 'Македонски', english: 'Macedonian' },
  { code: 'ms', name: 'Bahasa Melayu', english: 'Malay' },
  { code: 'mr', name: 'मराठी', english: 'Marathi' },
  { code: 'mi', name: 'Te Reo Māori', english: 'Maori' },
  { code: 'ne', name: 'नेपाली', english: 'Nepali' },
  { code: 'no', name: 'Norsk', english: 'Norwegian' },
  { code: 'fa', name: 'فارسی', english: 'Persian' },
  { code: 'pl', name: 'Polski', english: 'Polish' },
  { code: 'pt', name: 'Português', english: 'Portuguese' },
  { code: 'ro', name: 'Română', english: 'Romanian' },
  { code: 'ru', name: 'Русский', english: 'Russian' },
  { code: 'sr', name: 'Српски', english: 'Serbian' },
  { code: 'sk', name: 'Slovenčina', english: 'Slovak' },
  { code: 'sl', name: 'Slovenščina', english: 'Slovenian' },
  { code: 'es', name: 'Español', english: 'Spanish' },
  { code: 'sw', name: 'Kiswahili', english: 'Swahili' },
  { code: 'sv', name: 'Svenska', english: 'Swedish' },
  { code: 'tl', name: 'Tagalog', english: 'Tagalog' },
  { code: 'ta', name: 'தமிழ்', english: 'Tamil' },
  { code: 'th', name: 'ไทย', english: 'Thai' },
  { code: 'tr', name: 'Türkçe', english: 'Turkish' },
  { code: 'uk', name: 'Українська', english: 'Ukrainian' },
  { code: 'ur', name: 'اردو', english: 'Urdu' },
  { code: 'vi', name: 'Tiếng Việt', english: 'Vietnamese' },
  { code: 'cy', name: 'Cymraeg', english: 'Welsh' },
];

const BY_CODE = new Map(DICTATION_LANGUAGES.map((l) => [l.code, l]));

/**
 * The setting as the engine uses it: a known code, or "auto"; anything else
 * (a hand-edited or future store value) falls back to English, which is what
 * every request said before the setting existed.
 */
export function dictationLanguage(value: unknown): string {
  if (value === AUTO_DETECT) return AUTO_DETECT;
  return typeof value === 'string' && BY_CODE.has(value) ? value : DEFAULT_DICTATION_LANGUAGE;
}

/** The English name of a known code; undefined for "auto" and unknown codes. */
export function englishName(code: string): string | undefined {
  return BY_CODE.get(code)?.english;
}

/**
 * The line the Dictation polish and Transform prompts get so the model keeps
 * the user's language; '' for English, whose prompts stay as they were.
 * `instructed`: the prompt carries the user's own instruction, which may ask
 * for a translation.
 */
export function keepLanguageLine(setting: unknown, instructed = false): string {
  const code = dictationLanguage(setting);
  if (code === DEFAULT_DICTATION_LANGUAGE) return '';
  const unless = instructed ? ' unless the INSTRUCTION asks for a translation' : '';
  const name = englishName(code);
  return name
    ? `LANGUAGE: the text is in ${name}. Keep it in ${name}; never translate it${unless}.`
    : `LANGUAGE: keep the text in the language it is written in; never translate it${unless}.`;
}
