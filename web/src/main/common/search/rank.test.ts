import { describe, expect, it } from 'vitest';
import { editDistance, normaliseText, rank, scoreToken, tokenTolerance, type SearchField } from './rank';

interface Rec {
  id: string;
  text: string;
  time: number;
}

const textField = (r: Rec): SearchField[] => [{ text: r.text, weight: 1 }];
const timeOf = (r: Rec) => r.time;
const ids = (rs: { id: string }[]) => rs.map((r) => r.id);
const rec = (id: string, text: string, time = 0): Rec => ({ id, text, time });

describe('text normalisation and distance', () => {
  it.each([
    ['  Café\tCRÈME\n brûlée ', 'cafe creme brulee'],
    ['Ångström', 'angstrom'],
    ['', ''],
  ])('normalises %j', (text, out) => {
    expect(normaliseText(text)).toBe(out);
  });

  it.each([
    ['', '', 0],
    ['abc', '', 3],
    ['kitten', 'sitting', 3],
    ['meetng', 'meeting', 1],
    ['flaw', 'lawn', 2],
  ])('distance %j → %j', (a, b, d) => {
    expect(editDistance(a, b)).toBe(d);
    expect(editDistance(b, a)).toBe(d);
  });

  it.each([
    [1, 0], [3, 0], [4, 1], [6, 1], [7, 2], [20, 2],
  ])('tolerance of length %i is %i', (len, tol) => {
    expect(tokenTolerance(len)).toBe(tol);
  });
});

describe('scoreToken', () => {
  it.each([
    ['accents and case ignored', 'Cafe', 'Le café du coin', 1],
    ['substring inside a word', 'plan', 'the planning call', 1],
    ['three letters need a literal match', 'mtg', 'meeting tonight', 0],
    ['one edit within tolerance 1', 'meetng', 'a meeting today', (1 - 1 / 7) * 0.8],
    ['two edits within tolerance 2', 'projcet', 'the project plan', (1 - 2 / 8) * 0.8],
    ['two edits beyond tolerance 1', 'metng', 'meeting', 0],
    ['best word wins', 'meetng', 'meting meeting', (1 - 1 / 7) * 0.8],
    ['empty field', 'x', '', 0],
  ])('%s', (_n, token, field, score) => {
    expect(scoreToken(normaliseText(token), normaliseText(field))).toBeCloseTo(score, 12);
  });
});

describe('rank', () => {
  it('returns the records in their own order for an empty query', () => {
    const records = [rec('a', 'x', 1), rec('b', 'y', 5)];
    const out = rank(records, '   ', textField, timeOf);
    expect(ids(out)).toEqual(['a', 'b']);
    expect(out).not.toBe(records);
  });

  it('requires every token to match some field', () => {
    const records = [rec('alpha', 'alpha gamma'), rec('both', 'alpha then beto'), rec('beta', 'beta')];
    expect(ids(rank(records, 'alpha beta', textField, timeOf))).toEqual(['both']);
  });

  it('ranks a field holding the whole query above the words apart', () => {
    const records = [rec('apart', 'plan for the project', 9), rec('whole', 'the project plan', 1)];
    expect(ids(rank(records, 'Project  Plan', textField, timeOf))).toEqual(['whole', 'apart']);
  });

  it('orders equal scores newest first and keeps the order of full ties', () => {
    const records = [rec('old', 'note', 1), rec('tieA', 'note', 5), rec('new', 'note', 9), rec('tieB', 'note', 5)];
    expect(ids(rank(records, 'note', textField, timeOf))).toEqual(['new', 'tieA', 'tieB', 'old']);
  });

  it('prefers exact over fuzzy matches before looking at time', () => {
    const records = [rec('fuzzy', 'meting notes', 9), rec('exact', 'meeting notes', 1)];
    expect(ids(rank(records, 'meeting', textField, timeOf))).toEqual(['exact', 'fuzzy']);
  });

  interface Transform {
    id: string;
    instruction: string;
    result: string;
    original: string;
    time: number;
  }
  const transformFields = (t: Transform): SearchField[] => [
    { text: t.instruction, weight: 2.5 },
    { text: t.result, weight: 1.5 },
    { text: t.original, weight: 1 },
  ];

  it('weighs fields: the best field per token counts, plus 0.5 × weight per field holding the query', () => {
    const t = (id: string, instruction: string, result: string, original: string): Transform => ({
      id, instruction, result, original, time: 0,
    });
    const records = [
      t('original', '', '', 'shorter'),
      t('instruction', 'make it shorter', '', ''),
      t('result', '', 'shorter text', 'shorter text'),
    ];
    // instruction: 2.5 + 1.25; result: 1.5 + 0.75 + 0.5; original: 1 + 0.5.
    expect(ids(rank(records, 'shorter', transformFields, (x) => x.time))).toEqual(['instruction', 'result', 'original']);
  });

  it('ignores fields of weight 0 and excludes records left without fields', () => {
    const fields = (r: Rec): SearchField[] => [{ text: r.text, weight: 0 }, { text: '  ', weight: 1 }];
    expect(rank([rec('a', 'hello')], 'hello', fields, timeOf)).toEqual([]);
  });

  it('matches a typo across the words of a multi-word query', () => {
    const records = [rec('hit', 'Weekly Projct meeting with Zoë', 1), rec('miss', 'weekly review', 2)];
    expect(ids(rank(records, 'project zoe', textField, timeOf))).toEqual(['hit']);
  });
});
