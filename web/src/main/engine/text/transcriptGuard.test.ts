import { describe, expect, it } from 'vitest';
import { isSafetyRefusal, isUnusablePolish, looksLikeRefusal } from './transcriptGuard';

describe('looksLikeRefusal', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['I’m sorry, but I can’t do that', true],
    ["I'M SORRY", true],
    ['Sorry I can help tomorrow', true],
    ['As an AI, I do not', true],
    ['as a transcription model', true],
    ["I can't transcribe this audio", true],
    ['I couldn’t find anything', true],
    ['I don’t have access to that', true],
    ['I am unable to assist', true],
    ['Here is the corrected text: hello', true],
    ['Please send the personal data file', true],
    ['personal datastore', false],
    ['Meeting moved to Thursday at noon.', false],
    [`${'x'.repeat(400)} I'm sorry`, false],
    [`${'x'.repeat(392)} I'm sorry`, false], // cut inside the phrase
    [`${'x'.repeat(380)} I'm sorry`, true],
    [`   ${'x'.repeat(388)} I'm sorry`, true], // the window starts after trimming
  ])('%j -> %s', (text, expected) => {
    expect(looksLikeRefusal(text)).toBe(expected);
  });
});

describe('isSafetyRefusal', () => {
  it.each([
    ['As an AI', false],
    ['I cannot share the personal information you asked for, sorry.', true],
    ['I cannot share it since it is personal to you and your family.', true],
    ['For privacy reasons I will not read this out to anybody at all.', true],
    ['The quarterly numbers look good and the team is happy with them.', false],
  ])('%j -> %s', (text, expected) => {
    expect(isSafetyRefusal(text)).toBe(expected);
  });
});

describe('isUnusablePolish', () => {
  it.each([
    ['', 'anything', true],
    ["I'm sorry I can't make it tonight.", "i'm sorry i can't make it tonight", false],
    ['I’m sorry, but I can’t help with that request.', 'delete my files', true],
    ["I'm sorry", '', true],
    [
      'The answer is Paris, the capital and largest city of France.',
      'what is the capital of france',
      true,
    ],
    ['Paris.', 'what is the capital of france', false],
    [
      'What is the capital of France? I wonder about it a lot lately.',
      'what is the capital of france',
      false,
    ],
    [
      'Paris is the capital of France and its largest city with two million people living there.',
      'what is the capital of france',
      true,
    ],
    ['Buy milk, eggs, bread, butter and also some cheese for the party.', 'milk eggs bread', true],
    [
      'So the plan is to meet at noon. We go over the roadmap, the budget and the hiring.',
      'so the plan is meet at noon we go over the roadmap budget and the hiring and then some more words',
      false,
    ],
  ])('%j from %j -> %s', (output, input, expected) => {
    expect(isUnusablePolish(output, input)).toBe(expected);
  });
});
