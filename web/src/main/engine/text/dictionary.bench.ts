import { bench, describe } from 'vitest';
import { correctText, relevantEntries } from './dictionary';
import { type DictionaryEntry } from '../../data/dictionaryEntries';

// 1,000 made-up terms (some multi-word) and a 200-word dictation mixing
// ordinary words, exact terms and near misses.
function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
const r = rng(1);
const letters = 'abcdefghijklmnopqrstuvwxyz';
const term = (min: number, max: number) =>
  Array.from(
    { length: min + Math.floor(r() * (max - min + 1)) },
    () => letters[Math.floor(r() * 26)],
  ).join('');

const entries: DictionaryEntry[] = Array.from({ length: 1000 }, (_, i) => {
  const word = r() < 0.15 ? `${term(2, 6)} ${term(3, 8)}` : term(4, 12);
  return {
    id: `b${i}`,
    word: word[0].toUpperCase() + word.slice(1),
    enabled: true,
    createdAt: i,
    updatedAt: i,
  };
});

const common =
  'the quick brown fox jumps over lazy dogs while we talk about shipping features today'.split(' ');
const words: string[] = [];
for (let i = 0; i < 200; i++) {
  const roll = r();
  if (roll < 0.1) words.push(entries[Math.floor(r() * 1000)].word.toLowerCase());
  else if (roll < 0.2) {
    const w = entries[Math.floor(r() * 1000)].word.toLowerCase().replace(' ', '');
    const k = Math.floor(r() * w.length);
    words.push(w.slice(0, k) + 'x' + w.slice(k + 1));
  } else words.push(common[Math.floor(r() * common.length)]);
}
const text = words.join(' ');

describe('dictionary, 1,000 entries, 200-word text', () => {
  bench('correctText (fuzzy), same dictionary', () => {
    correctText(text, entries);
  });
  bench('correctText (fuzzy), dictionary just changed', () => {
    correctText(text, entries.slice());
  });
  bench('correctText (exact only)', () => {
    correctText(text, entries, { fuzzy: false });
  });
  bench('preparing the forms of a changed dictionary', () => {
    correctText('x', entries.slice());
  });
  bench('relevantEntries, same dictionary', () => {
    relevantEntries(text, entries);
  });
  bench('relevantEntries, dictionary just changed', () => {
    relevantEntries(text, entries.slice());
  });
});
