// Text tests that catch a speech-to-text or model result that is a refusal, a
// privacy lecture, or an answer instead of the user's own words. The flows
// decide what to do when one fires. Pure functions.

// ['’] accepts a straight or a typographic apostrophe.
const REFUSAL_PATTERNS: readonly RegExp[] = [
  /i['’]m sorry/i,
  /i am sorry/i,
  /sorry,?\s+i can/i,
  /as an?\s+(ai|language model|transcription)/i,
  /as a (language model|transcription)/i,
  /i (can't|cannot|can not|won't|will not|couldn['’]t|am not able|['’]m not able) (help|assist|share|provide|disclose|transcribe|fulfill|answer|retrieve|find)/i,
  /i don['’]t have access/i,
  /i don['’]t (share|provide|disclose)/i,
  /unable to (help|assist|share|provide|transcribe|fulfill)/i,
  /for privacy reasons/i,
  /personal (information|data)\b/i,
  /how can i help/i,
  /here (is|are) the (corrected|polished)/i,
];

const SAFETY_PATTERNS: readonly RegExp[] = [
  /as an?\s+(ai|language model)/i,
  /how can i help/i,
  /personal (information|data)\b/i,
  /privacy reasons/i,
  /i don['’]t have access to personal/i,
  /i (can't|cannot) (share|provide|disclose|retrieve|find).*personal/i,
  /unable to .*personal/i,
];

const ANSWER_OPENING = /^(the answer|it is|you (should|can)|to do|here)/i;

const REFUSAL_WINDOW = 400;
const SAFETY_MIN_LENGTH = 40;
const LENGTH_RATIO = 1.8;
const ANSWER_RATIO = 3;
const SHORT_INPUT_WORDS = 12;
const OWN_WORDS_PREFIX = 15;

/** A refusal phrase within the first 400 characters; an empty text counts too. */
export function looksLikeRefusal(text: string): boolean {
  const t = text.trim();
  if (t === '') return true;
  const head = t.slice(0, REFUSAL_WINDOW).toLowerCase();
  return REFUSAL_PATTERNS.some((re) => re.test(head));
}

/** A privacy/assistant lecture anywhere in a text of at least 40 characters. */
export function isSafetyRefusal(text: string): boolean {
  const t = text.trim();
  if (t.length < SAFETY_MIN_LENGTH) return false;
  return SAFETY_PATTERNS.some((re) => re.test(t));
}

/** Whether a polish output must be thrown away in favour of its input. */
export function isUnusablePolish(output: string, input: string): boolean {
  const o = output.trim();
  const i = input.trim();
  if (o === '') return true;
  const oLower = o.toLowerCase();
  const head = i.slice(0, OWN_WORDS_PREFIX).toLowerCase();
  if (looksLikeRefusal(o)) {
    // The refusal-like words may be the user's own.
    const own = i !== '' && o.length < LENGTH_RATIO * i.length && oLower.includes(head);
    return !own;
  }
  if (i !== '') {
    const words = i.split(/\s+/).filter((w) => w !== '').length;
    if (
      words <= SHORT_INPUT_WORDS &&
      o.length > LENGTH_RATIO * i.length &&
      !oLower.includes(head)
    ) {
      // The model answered a short question instead of transcribing it.
      if (ANSWER_OPENING.test(o) || o.length > ANSWER_RATIO * i.length) return true;
    }
  }
  return false;
}
