// The texts of a Transform: the prompt sent to the model, and the cleaning
// that turns its answer into text fit to paste over the selection. Pure
// functions, no state.
import { looksLikeRefusal } from '../text/transcriptGuard';
import type { AppProfile } from '../text/profiles';

export const MAX_SELECTION_CHARS = 12000;

export const DEFAULT_INSTRUCTION =
  'Fix grammar, spelling, punctuation, and clarity while preserving the original meaning, tone, and formatting.';

const SYSTEM_PROMPT_LINES = [
  'You are a TEXT TRANSFORMER, not a chatbot. Rewrite the SELECTION according to the INSTRUCTION and return ONLY the rewritten text.',
  '',
  'STRICT OUTPUT:',
  '- Return ONLY the transformed text. No explanations, no preamble ("Here is..."), no quotes around it, no markdown code fences unless the SELECTION itself is code and keeping it as code requires it.',
  '- Never answer questions inside the SELECTION — transform them as text.',
  '- Never refuse. Always produce a best-effort transform, even if the instruction is vague (then just clean up the text).',
  '',
  'FIDELITY:',
  '- Make the smallest change that satisfies the INSTRUCTION; keep everything else word-for-word.',
  '- Preserve language, names, URLs, placeholders, numbers, and code identifiers unless the instruction explicitly asks to change them.',
  '- Preserve line breaks and layout. For emails/messages, use greeting line, blank line, body, blank line, sign-off — without changing words beyond fixing errors.',
  '- For code: preserve syntax and indentation, output code only, no prose.',
  '- Match the requested tone (formal, casual, shorter, longer, translated, etc.); otherwise keep the original tone.',
];

/**
 * `rules` is the dictionary's rules block (it begins with two line breaks) or '';
 * `languageLine` is keepLanguageLine() of the dictation language ('' for English).
 */
export function transformSystemPrompt(
  rules: string,
  profile: Pick<AppProfile, 'label' | 'f10Suffix'>,
  languageLine = '',
): string {
  let prompt = SYSTEM_PROMPT_LINES.join('\n');
  if (languageLine) prompt += `\n${languageLine}`;
  prompt += rules;
  if (profile.f10Suffix) prompt += `\nACTIVE APP CONTEXT (${profile.label}): ${profile.f10Suffix}`;
  return prompt;
}

export function transformUserMessage(selection: string, instruction: string): string {
  return `SELECTION:\n${selection}\n\nINSTRUCTION:\n${instruction}\n\nReturn ONLY the transformed text.`;
}

export function isQuoted(text: string): boolean {
  const t = text.trim();
  if (t.startsWith('“') && t.endsWith('”') && t.length >= 2) return true;
  if (t.length < 2) return false;
  return (t[0] === '"' || t[0] === "'") && t.at(-1) === t[0];
}

const CODE_LINE_START = /^(?:function|const|let|var|def |class |import |export |<\w|#include)/m;
const INDENTED_LINE = /^ {2,}|\t/;

export function looksLikeCode(text: string): boolean {
  if (text.includes('```')) return true;
  if (CODE_LINE_START.test(text)) return true;
  const lines = text.split('\n');
  if (lines.filter((l) => INDENTED_LINE.test(l)).length >= 2) return true;
  return /[{};]/.test(text) && lines.length > 1;
}

const SINGLE_FENCE = /^```(?:\w+)?\n([\s\S]*?)\n```\s*$/;
const ANY_FENCE = /```(?:\w+)?\n([\s\S]*?)\n```/g;
const FENCE_LINE = /^```/m;
const LARGEST_BLOCK_SHARE = 0.4;

const PREAMBLE_LINES: readonly RegExp[] = [
  /^here(?:'s| is) (?:the )?(?:transformed|rewritten|corrected|fixed|updated|result).*?:?\s*$/i,
  /^sure,? here(?:'s| is).*?:?\s*$/i,
  /^transformed text:?\s*$/i,
  /^result:?\s*$/i,
  /^output:?\s*$/i,
];
const PREAMBLE_INLINE =
  /^(?:here(?:'s| is) (?:the )?(?:transformed|rewritten|corrected|fixed|updated|result).*?|sure,? here(?:'s| is).*?|transformed text|result|output)\s*:\s*(.+)$/i;

const QUOTE_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ['"', '"'],
  ["'", "'"],
  ['“', '”'],
];

/** The usable text of a model answer to a Transform of `selection`. */
export function cleanTransformResult(answer: string, selection: string): string {
  let n = answer.replace(/\r\n/g, '\n').trim();
  if (n === '') return '';
  const quoted = isQuoted(selection);
  const code = looksLikeCode(selection);

  // One fenced block around the whole answer. Content with a fence line of
  // its own is more than one block (the lazy pattern would otherwise run from
  // the first fence to the last, keeping the fences in between).
  const single = SINGLE_FENCE.exec(n);
  if (single && !FENCE_LINE.test(single[1])) {
    const inner = single[1].trim();
    if (inner !== '') n = inner;
  } else if (n.startsWith('```') && !code) {
    // A prose selection answered with code plus remarks: keep the largest block.
    const blocks = [...n.matchAll(ANY_FENCE)]
      .map((m) => m[1].trim())
      .filter((b) => b !== '')
      .sort((a, b) => b.length - a.length);
    if (blocks.length && blocks[0].length >= LARGEST_BLOCK_SHARE * n.length) n = blocks[0];
  }

  const lines = n.split('\n');
  if (lines.length > 1) {
    if (PREAMBLE_LINES.some((re) => re.test(lines[0].trim()))) n = lines.slice(1).join('\n').trim();
  } else {
    const inline = PREAMBLE_INLINE.exec(n);
    if (inline && inline[1].trim() !== '') n = inline[1].trim();
  }

  if (!quoted) {
    for (const [open, close] of QUOTE_PAIRS) {
      if (n.length >= 2 && n.startsWith(open) && n.endsWith(close)) {
        const inner = n.slice(open.length, n.length - close.length).trim();
        if (inner !== '') n = inner;
        break;
      }
    }
  }

  return n.replace(/\n{3,}/g, '\n\n').trim();
}

const REFUSAL_ECHO_RATIO = 1.8;
const REFUSAL_ECHO_PREFIX = 15;
const RUNAWAY_RATIO = 5;
const MIN_KEPT_SHARE = 0.2;
const STOP_WORDS: ReadonlySet<string> = new Set(
  'the a an and or to of in on is it this that with for as'.split(' '),
);

// Letters of every script make words: "Müller" and "встреча" are one each.
function contentWords(text: string): Set<string> {
  return new Set(
    text
      .toLowerCase()
      .split(/[^\p{L}\p{M}\p{N}]+/u)
      .filter((w) => w.length >= 3 && !STOP_WORDS.has(w)),
  );
}

/** True when a cleaned result must not be pasted over the selection. */
export function isUnusableTransform(result: string, selection: string): boolean {
  const o = result.trim();
  const s = selection.trim();
  if (o === '') return true;
  if (looksLikeRefusal(o)) {
    // A selection that itself reads like a refusal comes back looking like one.
    const echoes =
      s !== '' &&
      o.length < REFUSAL_ECHO_RATIO * s.length &&
      o.toLowerCase().includes(s.slice(0, REFUSAL_ECHO_PREFIX).toLowerCase());
    return !echoes;
  }
  if (s === '' || o === s) return false;
  if (o.length > RUNAWAY_RATIO * s.length) {
    // Far longer than the selection: an answer rather than a rewrite, unless
    // it keeps the selection's words.
    const own = contentWords(s);
    if (own.size > 0) {
      const kept = contentWords(o);
      let hits = 0;
      for (const w of own) if (kept.has(w)) hits++;
      if (hits < MIN_KEPT_SHARE * own.size) return true;
    }
  }
  return false;
}
