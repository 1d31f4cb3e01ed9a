import { describe, expect, it } from 'vitest';
import { exportDictionary } from '../../engine/text';
import { type DictionaryEntry } from '../../data/dictionaryEntries';
import { importWords, submitWord } from './wordList';

const entry = (id: string, word: string, enabled = true): DictionaryEntry => ({
  id,
  word,
  enabled,
  createdAt: 1,
  updatedAt: 1,
});
const list = [entry('pg', 'PostgreSQL'), entry('groq', 'Groq', false)];
let ids = 0;
const newId = () => `new-${++ids}`;

describe('submitWord', () => {
  it.each<[string, string | null, string, { words?: string[]; notice?: string; close: boolean }]>([
    [
      'a new word goes first',
      null,
      '  Kubernetes ',
      {
        words: ['Kubernetes', 'PostgreSQL', 'Groq'],
        notice: 'Added "Kubernetes" to dictionary',
        close: true,
      },
    ],
    [
      'a word in another case is refused',
      null,
      'postgresql',
      { notice: '"postgresql" is already in your dictionary', close: false },
    ],
    ['blanks only do nothing', null, '   ', { close: false }],
    [
      'renaming to itself with a blank is no duplicate',
      'pg',
      'PostgreSQL ',
      { words: ['PostgreSQL', 'Groq'], notice: 'Updated "PostgreSQL"', close: true },
    ],
    [
      'renaming onto another word is refused',
      'pg',
      'GROQ',
      { notice: '"GROQ" is already in your dictionary', close: false },
    ],
  ])('%s', (_name, editing, text, out) => {
    const change = submitWord(list, editing, text, 50, newId);
    expect(change.list?.map((e) => e.word)).toEqual(out.words);
    expect(change.notice).toBe(out.notice);
    expect(change.close).toBe(out.close);
  });

  it('keeps the switch and creation time of a renamed entry', () => {
    const [, groq] = submitWord(list, 'groq', 'GroqCloud', 50, newId).list!;
    expect(groq).toEqual({
      id: 'groq',
      word: 'GroqCloud',
      enabled: false,
      createdAt: 1,
      updatedAt: 50,
    });
  });
});

describe('importWords', () => {
  it.each<[string, string, string, string[] | undefined]>([
    ['an object', '{"word":"x"}', 'No valid dictionary words found in file', undefined],
    ['not JSON', 'Groq, Corvane', 'No valid dictionary words found in file', undefined],
    [
      'only blank words',
      '[{"word":"  "},{"word":3}]',
      'No valid dictionary words found in file',
      undefined,
    ],
    [
      'the exported list itself',
      exportDictionary(list),
      'All imported words already exist',
      undefined,
    ],
    [
      'three words of which one exists in another case',
      '[{"word":"Vitest"},{"word":"groq"},{"word":"Zustand"}]',
      'Imported 2 words',
      ['Vitest', 'Zustand', 'PostgreSQL', 'Groq'],
    ],
    [
      'one word, twice in the file',
      '[{"word":"Vite"},{"word":"vite"}]',
      'Imported 1 word',
      ['Vite', 'PostgreSQL', 'Groq'],
    ],
  ])('%s', (_name, text, notice, words) => {
    const change = importWords(list, text, newId);
    expect(change.notice).toBe(notice);
    expect(change.list?.map((e) => e.word)).toEqual(words);
  });

  it('gives an imported entry a new id when the dictionary already uses its id', () => {
    const change = importWords(
      list,
      '[{"id":"pg","word":"MySQL"},{"id":"own","word":"Redis"}]',
      () => 'fresh',
    );
    expect(change.list!.map((e) => [e.id, e.word])).toEqual([
      ['fresh', 'MySQL'],
      ['own', 'Redis'],
      ['pg', 'PostgreSQL'],
      ['groq', 'Groq'],
    ]);
  });
});
