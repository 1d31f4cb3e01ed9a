import { describe, expect, it } from 'vitest';
import {
  cleanTransformResult,
  isQuoted,
  isUnusableTransform,
  looksLikeCode,
  transformSystemPrompt,
  transformUserMessage,
} from './transformText';
import { keepLanguageLine } from '../text/languages';

const PROSE = 'the meeting is moved to friday, please tell the team';

describe('cleanTransformResult', () => {
  it.each([
    [
      'CR LF and surrounding blanks',
      '\r\n  Line one\r\nLine two  \r\n',
      PROSE,
      'Line one\nLine two',
    ],
    ['empty answer', '   \n ', PROSE, ''],
    ['single fence unwrapped', '```\nThe meeting moved.\n```', PROSE, 'The meeting moved.'],
    [
      'single fence with a language, code selection',
      '```js\nconst a = 1;\nconst b = 2;\n```\n',
      'const a=1\nconst b=2',
      'const a = 1;\nconst b = 2;',
    ],
    ['empty single fence left alone', '```\n\n```', PROSE, '```\n\n```'],
    [
      'prose selection: the largest block when it is 40 % of the answer',
      '```\nThe meeting is moved to Friday; please tell the whole team today.\n```\nI made it formal.',
      PROSE,
      'The meeting is moved to Friday; please tell the whole team today.',
    ],
    [
      'prose selection: two blocks, the longer kept',
      '```\nshort\n```\n\n```\nThe meeting is moved to Friday, please tell the team.\n```',
      PROSE,
      'The meeting is moved to Friday, please tell the team.',
    ],
    [
      'prose selection: a small block in a long remark stays as it is',
      '```\nok\n```\nThis is a long remark about why the text was changed the way it was.',
      PROSE,
      '```\nok\n```\nThis is a long remark about why the text was changed the way it was.',
    ],
    [
      'code selection: fences plus remark stay',
      '```\nlet x = 1;\n```\nRenamed.',
      'let y = 1;',
      '```\nlet x = 1;\n```\nRenamed.',
    ],
    [
      'preamble line dropped',
      "Here's the rewritten text:\nThe meeting moved to Friday.",
      PROSE,
      'The meeting moved to Friday.',
    ],
    ['sure preamble', 'Sure, here is it\n\nHello.', PROSE, 'Hello.'],
    ['Result: on its own line', 'RESULT:\nHello there.', PROSE, 'Hello there.'],
    ['single-line "Result: …"', 'Result: Hello there.', PROSE, 'Hello there.'],
    [
      'single-line "Here is the corrected text: …"',
      'Here is the corrected text: "Hi all."',
      PROSE,
      'Hi all.',
    ],
    ['single-line "Output:" with nothing after stays', 'Output:', PROSE, 'Output:'],
    ['not a preamble', 'Here we go again.\nSecond line.', PROSE, 'Here we go again.\nSecond line.'],
    ['quotes removed', '"The meeting moved."', PROSE, 'The meeting moved.'],
    ['single quotes removed', "'Moved.'", PROSE, 'Moved.'],
    ['typographic quotes removed', '“Moved.”', PROSE, 'Moved.'],
    ['mixed quotes kept', '"Moved.”', PROSE, '"Moved.”'],
    ['quotes kept when the selection was quoted', '"Moved."', '"moved"', '"Moved."'],
    ['a lone quote kept', '"', PROSE, '"'],
    ['runs of blank lines', 'One\n\n\n\nTwo\n\n\nThree', PROSE, 'One\n\nTwo\n\nThree'],
  ])('%s', (_, answer, selection, expected) => {
    expect(cleanTransformResult(answer, selection)).toBe(expected);
  });

  // One fenced block and a remark after it, of exact lengths: the block's
  // share of the whole answer decides whether a prose selection gets the
  // block alone; a code selection always keeps the answer as it came.
  const text = (chars: number) =>
    `${'Please tell the team the meeting moved to Friday '.repeat(4).slice(0, chars - 1)}.`;
  const fencedWithRemark = (blockChars: number, answerChars: number) => {
    const answer = `\`\`\`\n${text(blockChars)}\n\`\`\`\n${text(answerChars - blockChars - 9)}`;
    expect(answer).toHaveLength(answerChars);
    return answer;
  };
  it.each([
    ['prose, the block is 35 % of the answer: kept as it came', 35, PROSE, 'answer'],
    ['prose, the block is 45 % of the answer: the block alone', 45, PROSE, 'block'],
    ['code, the block is 85 % of the answer: fences and remark stay', 85, 'let y = 1;', 'answer'],
  ])('%s', (_, blockChars, selection, kept) => {
    const answer = fencedWithRemark(blockChars, 100);
    expect(cleanTransformResult(answer, selection)).toBe(
      kept === 'answer' ? answer : text(blockChars),
    );
  });
});

describe('selection tests', () => {
  it.each([
    ['"quoted"', true],
    ["'x'", true],
    ['  “typographic”  ', true],
    ['"', false],
    ['"open', false],
    ['"mixed\'', false],
    ['plain', false],
  ])('isQuoted(%j) = %s', (text, expected) => {
    expect(isQuoted(text)).toBe(expected);
  });

  it.each([
    ['has ``` fences', true],
    ['prose\nconst x = 1', true],
    ['def main():', true],
    ['<div>hi</div>', true],
    ['#include <stdio.h>', true],
    ['Letter to Tom', false],
    ['letters are fine', true], // "let" at a line start, as the rule has it
    ['a:\n  one\n\ttwo', true],
    ['only\n  one indented line', false],
    ['x { y }', false], // one line
    ['a;\nb', true],
    ['Dear Tom,\nsee you soon.', false],
  ])('looksLikeCode(%j) = %s', (text, expected) => {
    expect(looksLikeCode(text)).toBe(expected);
  });
});

describe('isUnusableTransform', () => {
  const long = (words: string) => `${words} `.repeat(12).trim();
  it.each([
    ['empty', '  ', PROSE, true],
    ['a refusal', "I'm sorry, I can't help with that request.", PROSE, true],
    [
      'a refusal that echoes a refusal selection',
      "I'm sorry, I can't make it to the meeting.",
      "i'm sorry, i can't make it to the meeting",
      false,
    ],
    [
      'an echo too long to be the selection',
      `I'm sorry, I can't make it. ${'More words. '.repeat(10)}`,
      "i'm sorry, i can't make it",
      true,
    ],
    ['equal to the selection', PROSE, PROSE, false],
    ['a normal rewrite', 'The meeting has moved to Friday; please inform the team.', PROSE, false],
    [
      'over 5× longer, keeping the selection words',
      long('Our meeting moved to Friday, please tell the whole team.'),
      PROSE,
      false,
    ],
    [
      'over 5× longer with under 20 % of its words: an answer',
      long('Weekly planning agenda covers budgets, hiring, roadmap items.'),
      PROSE,
      true,
    ],
    // Any script: accented and Cyrillic words are words, not separators.
    [
      'Cyrillic, over 5× longer, keeping the selection words',
      long('Наша встреча перенесена на пятницу, скажите команде.'),
      'встреча перенесена на пятницу, скажите команде',
      false,
    ],
    [
      'Cyrillic, over 5× longer without them: an answer',
      long('Повестка недели: бюджет, найм, дорожная карта.'),
      'встреча перенесена на пятницу, скажите команде',
      true,
    ],
    [
      'accented words kept',
      long('Müßiggang überfällig, später Überprüfung.'),
      'müßiggang überfällig',
      false,
    ],
    [
      'over 5× longer, selection of stop words only',
      long('Something else entirely.'),
      'it is',
      false,
    ],
  ])('%s', (_, result, selection, expected) => {
    expect(isUnusableTransform(result, selection)).toBe(expected);
  });

  it('the 20 % share counts distinct words against the selection set', () => {
    // Five content words, one kept (20 %): usable; none kept: not.
    const sel = 'alpha bravo charlie delta echo';
    const filler = 'zulu '.repeat(40);
    expect(isUnusableTransform(`${filler} alpha alpha`, sel)).toBe(false);
    expect(isUnusableTransform(filler, sel)).toBe(true);
  });

  it.each([
    [0, true],
    [1, true],
    [2, false],
  ])('a ten-word selection with %i of its words kept: unusable %s', (kept, unusable) => {
    const words = 'alpha bravo charlie delta echo foxtrot golf hotel india juliet';
    const answer = `${'zulu '.repeat(80)}${words.split(' ').slice(0, kept).join(' ')}`;
    expect(answer.length).toBeGreaterThan(5 * words.length);
    expect(isUnusableTransform(answer, words)).toBe(unusable);
  });
});

describe('prompt', () => {
  it('puts the rules block, then the app context after line 13', () => {
    const rules = '\n\nRULES BLOCK';
    const p = transformSystemPrompt(rules, { label: 'Slack', f10Suffix: 'In Slack.' });
    const lines = p.split('\n');
    expect(lines[0]).toMatch(/^You are a TEXT TRANSFORMER, not a chatbot\./);
    expect(lines[12]).toMatch(/^- Match the requested tone/);
    expect(lines.slice(13)).toEqual(['', 'RULES BLOCK', 'ACTIVE APP CONTEXT (Slack): In Slack.']);
    expect(transformSystemPrompt('', { label: 'Generic', f10Suffix: '' }).split('\n')).toHaveLength(
      13,
    );
  });

  it('a dictation language other than English adds its line after the fixed lines', () => {
    const line = keepLanguageLine('es', true);
    expect(line).toBe(
      'LANGUAGE: the text is in Spanish. Keep it in Spanish; never translate it unless the INSTRUCTION asks for a translation.',
    );
    const lines = transformSystemPrompt('\n\nRULES', { label: 'G', f10Suffix: '' }, line).split(
      '\n',
    );
    expect(lines.slice(12)).toEqual([expect.stringMatching(/^- Match/), line, '', 'RULES']);
    expect(keepLanguageLine('en', true)).toBe('');
  });

  it('user message', () => {
    expect(transformUserMessage('sel', 'do it')).toBe(
      'SELECTION:\nsel\n\nINSTRUCTION:\ndo it\n\nReturn ONLY the transformed text.',
    );
  });
});
