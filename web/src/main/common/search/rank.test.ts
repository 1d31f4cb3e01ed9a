import { describe, expect, it } from 'vitest';
import { clearSearchCache, editDistance, keepSearchWithoutTexts, prepareSearch, normaliseText, rank, rankOrder, scoreToken, searchIndexBytes, searchKeptWithoutTexts, searchOnArrival, searchPreparation, searchWarmUp, tokenTolerance, type SearchField } from './rank';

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

// The ranking as written in the rules, record by record, without any of the
// caching and indexing that rank() does; rank() must agree with it exactly.
function referenceRank<T>(records: T[], query: string, fieldsOf: (r: T) => SearchField[], timeOf: (r: T) => number): T[] {
  const q = normaliseText(query);
  if (q === '') return records.slice();
  const tokens = q.split(' ');
  const scored: { r: T; score: number; time: number; i: number }[] = [];
  records.forEach((r, i) => {
    const fields = fieldsOf(r)
      .filter((f) => f.weight > 0)
      .map((f) => ({ text: normaliseText(f.text), weight: f.weight }))
      .filter((f) => f.text !== '');
    if (fields.length === 0) return;
    let score = 0;
    for (const t of tokens) {
      const value = Math.max(0, ...fields.map((f) => scoreToken(t, f.text) * f.weight));
      if (value === 0) return;
      score += value;
    }
    for (const f of fields) if (f.text.includes(q)) score += 0.5 * f.weight;
    scored.push({ r, score, time: timeOf(r), i });
  });
  scored.sort((a, b) => b.score - a.score || b.time - a.time || a.i - b.i);
  return scored.map((s) => s.r);
}

describe('rank agrees with the plain rules', () => {
  const VOCAB = ['meeting', 'meting', 'project', 'projects', 'plan', 'café', 'Résumé', 'budget', 'to', 'the', 'zoë', 'straße', 'alpha', 'beta', 'notes', 'review', 'x'];
  let seed = 7;
  const rnd = () => (seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32;
  const pick = <U,>(a: U[]) => a[Math.floor(rnd() * a.length)];
  const sentence = (n: number) => Array.from({ length: n }, () => pick(VOCAB)).join(rnd() < 0.2 ? '  \t' : ' ');
  const typo = (w: string) => {
    const i = Math.floor(rnd() * w.length);
    const r = rnd();
    return r < 0.33 ? w.slice(0, i) + w.slice(i + 1) : r < 0.66 ? w.slice(0, i) + 'q' + w.slice(i) : w.slice(0, i) + 'k' + w.slice(i + 1);
  };

  interface Doc { id: number; a: string; b: string; c: string; time: number }
  const docs: Doc[] = Array.from({ length: 300 }, (_, id) => ({
    id,
    a: sentence(Math.floor(rnd() * 4)),
    b: sentence(Math.floor(rnd() * 8)),
    c: sentence(3),
    time: Math.floor(rnd() * 20),
  }));
  const fieldsOf = (d: Doc): SearchField[] => [
    { text: d.a, weight: 2.5 },
    { text: d.b, weight: 1.5 },
    { text: d.c, weight: 0 },
  ];

  it('on random records and queries with typos', () => {
    for (let n = 0; n < 200; n++) {
      const words = Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => (rnd() < 0.5 ? typo(pick(VOCAB)) : pick(VOCAB)));
      const query = words.join(' ');
      const got = rank(docs, query, fieldsOf, (d) => d.time).map((d) => d.id);
      const want = referenceRank(docs, query, fieldsOf, (d) => d.time).map((d) => d.id);
      expect(got, query).toEqual(want);
    }
  });

  it('by index too: rankOrder() and a preparation, over records left without fields, unsorted times and many distinct scores', () => {
    // Weights that differ per record give more distinct scores than the
    // matches are grouped by; every fifth record has no usable field.
    const varied = (d: Doc): SearchField[] =>
      d.id % 5 === 0 ? [{ text: d.a, weight: 0 }] : [{ text: d.b, weight: 1 + (d.id % 89) / 7 }, { text: d.a, weight: 0.5 }];
    for (const fields of [fieldsOf, varied]) {
      const preparation = searchPreparation(docs, fields, (d) => d.time);
      for (let n = 0; n < 60; n++) {
        const words = Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => (rnd() < 0.5 ? typo(pick(VOCAB)) : pick(VOCAB)));
        const query = words.join(' ');
        const want = referenceRank(docs, query, fields, (d) => d.time).map((d) => d.id);
        const byIndex = (order: Int32Array | null) => Array.from(order ?? docs.keys(), (i) => docs[i].id);
        expect(byIndex(rankOrder(docs, query, fields, (d) => d.time)), query).toEqual(want);
        expect(byIndex(preparation.order(query)), query).toEqual(want);
      }
    }
    expect(searchPreparation(docs, fieldsOf).order('  ')).toBeNull();
  });

  it('on queries of several words, matched inside and across words', () => {
    const texts = ['the meeting plan', 'meeting planning notes', 'a meeting the plan', 'meetings plan', 'plan meeting'];
    const list = texts.map((t, i) => rec(String(i), t, i % 2));
    for (const query of ['eting pla', 'meeting plan', 'meeting the plan', 'meeting th plan', 'ting the pl', 'plan meeting', 'g p'])
      expect(ids(rank(list, query, textField, timeOf)), query).toEqual(ids(referenceRank(list, query, textField, timeOf)));
  });

  it('sees records replaced in the same list and a changed fields function', () => {
    const list = [rec('a', 'budget plan'), rec('b', 'other')];
    expect(ids(rank(list, 'budget', textField, timeOf))).toEqual(['a']);
    list[1] = rec('c', 'budget too', 5);
    expect(ids(rank(list, 'budget', textField, timeOf))).toEqual(['c', 'a']);
    list.push(rec('d', 'budget', 9));
    expect(ids(rank(list, 'budget', textField, timeOf))).toEqual(['d', 'c', 'a']);
    const idField = (r: Rec): SearchField[] => [{ text: r.id, weight: 1 }];
    expect(ids(rank(list, 'c', idField, timeOf))).toEqual(['c']);
    clearSearchCache();
    expect(ids(rank(list, 'budget', textField, timeOf))).toEqual(['d', 'c', 'a']);
  });
});

describe('prepareSearch', () => {
  it('changes no result', () => {
    const list = [rec('a', 'Budget plan', 1), rec('b', 'budgt', 2)];
    const before = ids(rank(list, 'budget', textField, timeOf));
    clearSearchCache();
    prepareSearch(list, textField);
    expect(ids(rank(list, 'budget', textField, timeOf))).toEqual(before);
    expect(before).toEqual(['a', 'b']);
  });
});

describe('searchWarmUp', () => {
  it('runs its rounds in steps and changes no result', () => {
    const list = ['Budget planning', 'budget review', 'project plan', 'planning notes'].map((t, i) => rec(String(i), t, i));
    const before = ids(rank(list, 'plan', textField, timeOf));
    const warmUp = searchWarmUp(list, textField, timeOf);
    let steps = 0;
    while (!warmUp.step(0.01)) steps++;
    expect(steps).toBeGreaterThan(0);
    expect(warmUp.step(5)).toBe(true);
    expect(ids(rank(list, 'plan', textField, timeOf))).toEqual(before);
  });
});

describe('searchPreparation', () => {
  const list = ['Budget plan', 'budgt', 'project plan', 'plan b', 'nothing'].map((t, i) =>
    rec(String(i), t, i),
  );

  it('prepares in steps, survives a cleared cache midway, and changes no result', () => {
    const expected = ids(rank(list, 'plan', textField, timeOf));
    clearSearchCache();
    const preparation = searchPreparation(list, textField);
    expect(preparation.step(2)).toBe(false);
    clearSearchCache(); // the ids taken so far belong to the dropped pool
    const steps = [preparation.step(2), preparation.step(2), preparation.step(2)];
    expect(steps).toEqual([false, false, true]);
    expect(preparation.step(2)).toBe(true);
    expect(ids(rank(list, 'plan', textField, timeOf))).toEqual(expected);
    expect(expected).toEqual(['3', '2', '0']);
  });
});

describe('a list changed after its index was built', () => {
  const base = [rec('a', 'Budget plan', 3), rec('b', 'team budget', 2), rec('c', 'notes', 1)];
  const newest = (r: Rec) => -r.time;
  it.each<[string, Rec[], string, (r: Rec) => number, string[]]>([
    ['a record added, its word new', [rec('n', 'zanzibar budget', 4), ...base], 'zanzibar', timeOf, ['n']],
    ['a record added, an indexed word', [rec('n', 'budget', 4), ...base], 'budget', timeOf, ['n', 'a', 'b']],
    ['a record deleted', base.slice(1), 'budget', timeOf, ['b']],
    ['a record replaced by a newer version', [base[0], rec('b', 'team budget', 9), base[2]], 'budget', timeOf, ['b', 'a']],
    ['a record edited out of the match', [base[0], rec('b', 'team', 2), base[2]], 'budget', timeOf, ['a']],
    ['another time function than the index kept', base, 'budget', newest, ['b', 'a']],
  ])('%s', (_, changed, query, time, expected) => {
    clearSearchCache();
    prepareSearch(base, textField, timeOf);
    expect(ids(rank(base, 'budget', textField, timeOf))).toEqual(['a', 'b']);
    expect(ids(rank(changed, query, textField, time))).toEqual(expected);
  });
});

describe('the compact index', () => {
  const agree = (list: Rec[], queries: string[], preparation = searchPreparation(list, textField, timeOf)) => {
    for (const query of queries) {
      const want = ids(referenceRank(list, query, textField, timeOf));
      expect(Array.from(preparation.order(query) ?? [], (i) => list[i].id), query).toEqual(want);
    }
  };

  it('keeps postings whose distances take one, two and three bytes', () => {
    // "needle" in records 0, 1, 130 and 16,700: distances 1, 1, 129 and 16,570.
    const at = new Set([0, 1, 130, 16_700]);
    const list = Array.from({ length: 17_000 }, (_, i) => rec(String(i), at.has(i) ? 'a needle here' : `hay ${i % 7}`, i % 3));
    clearSearchCache();
    agree(list, ['needle', 'needl', 'a needle', 'hay 3']);
  });

  it('holds word ids past 32,767 and 65,535, which take two pool units, in fuzzy and whole-query matches', () => {
    const word = (i: number) => `w${i.toString(36)}x`;
    const list = Array.from({ length: 70_000 }, (_, i) => rec(String(i), `${word(i)} ${word(i + 1)} common`, i % 5));
    // Only the bonus for the whole query puts records 39000 and 69000 above these newer ones.
    list.push(rec('apart', `${word(39_001)} and ${word(39_000)}`, 9), rec('apart2', `${word(69_001)} and ${word(69_000)}`, 9));
    clearSearchCache();
    agree(list, [word(39_000), `${word(39_000)} ${word(39_001)}`, `${word(69_000)} ${word(69_001)}`, `${word(38_000).slice(1)} ${word(38_001).slice(0, 3)}`, `${word(5)} common`, 'w8zzx']);
    // Records put in front keep the table: the front's own table holds the wide ids too.
    const grown = [rec('front', `${word(69_001)} ${word(69_000)} and ${word(70_500)}`, 9), rec('front2', `${word(5)} common`, 4), ...list];
    agree(grown, [word(69_000), `${word(69_000)} ${word(70_500).slice(0, 3)}`, `${word(5)} common`, word(70_500)]);
  });

  it('builds a table in steps while another list gives back the pool room it did not use', () => {
    const list = Array.from({ length: 3_000 }, (_, i) => rec(String(i), `entry ${i} of the ${i % 2 ? 'odd' : 'even'} budget`, i % 11));
    const other = [rec('x', 'a short other list')];
    clearSearchCache();
    const preparation = searchPreparation(list, textField, timeOf);
    for (let n = 0; n < 5; n++) preparation.step(200);
    prepareSearch(other, textField, timeOf); // trims the pool under the half-built table
    while (!preparation.step(200));
    agree(list, ['budget', 'odd budget', 'entry 2999', 'evn'], preparation);
    agree(other, ['short'], searchPreparation(other, textField, timeOf));
  });
});

describe('a list grown at its front', () => {
  const TEXTS = ['Budget plan review', 'team budget', 'notes', '', 'review the plan', '   ', 'budget', 'the team plan review budget'];
  // Times equal across records, falling, and out of order (every seventh).
  const base = Array.from({ length: 400 }, (_, i) => rec(`b${i}`, TEXTS[i % TEXTS.length], i % 7 === 0 ? 5 : 1000 - i));
  // Fronts whose times equal some of the base's, are newer and are older than them.
  const front = (n: number, tag: string) =>
    Array.from({ length: n }, (_, i) => rec(`${tag}${i}`, TEXTS[(i * 3) % TEXTS.length], [5, 2000, 1000 - 3 * i, 0][i % 4]));
  // "notes" matches no record of the small fronts.
  const QUERIES = ['budget', 'team budget', 'budgt', 'plan review', 'review plan', 'bud', 'notes', 'zzzq', ''];
  // Weights that differ per record give more distinct scores than the matches are grouped by.
  const varied = (r: Rec): SearchField[] => [{ text: r.text, weight: 1 + (Number(r.id.slice(1)) % 89) / 7 }];
  const prepared = (list: Rec[], fieldsOf = textField) => {
    const preparation = searchPreparation(list, fieldsOf, timeOf);
    while (!preparation.step(3));
    return preparation;
  };
  const expectSame = (list: Rec[], preparation = prepared(list), fieldsOf = textField) => {
    // Another fields function than the list is prepared with: a table of the whole list.
    const fresh = searchPreparation(list.slice(), (r: Rec) => fieldsOf(r), timeOf);
    for (const query of QUERIES) expect(preparation.order(query), query).toEqual(fresh.order(query));
  };
  /** Whether the list's index holds the other list's table (its bytes are counted once). */
  const shares = (list: Rec[], other: Rec[]) => searchIndexBytes([list, other]) === searchIndexBytes([list]);

  it('keeps the table behind the records put in front, once and again, and folds a large front in', () => {
    clearSearchCache();
    prepared(base);
    const once = [...front(3, 'x'), ...base];
    expectSame(once);
    expect(shares(once, base)).toBe(true);
    const twice = [...front(5, 'y'), ...once];
    const thrice = [...front(1, 'z'), ...twice];
    const again = thrice.slice(); // the same records, nothing in front
    for (const list of [twice, thrice, again]) {
      expectSame(list);
      expect(shares(list, base)).toBe(true);
    }
    const folded = [...front(150, 'w'), ...again]; // 159 in front of 400
    expectSame(folded);
    expect(shares(folded, base)).toBe(false);
    const onFolded = [...front(2, 'v'), ...folded];
    expectSame(onFolded);
    expect(shares(onFolded, folded)).toBe(true);
    // A list that is not the last one with records put in front is indexed whole.
    const other = [...front(2, 'u'), ...base.slice(1)];
    expectSame(other);
    expect(shares(other, base)).toBe(false);
  });

  it('merges a front and the table behind it when their scores are too many to group', () => {
    clearSearchCache();
    prepared(base, varied);
    let list = base;
    for (const tag of ['x', 'y']) {
      list = [...front(30, tag), ...list];
      expectSame(list, prepared(list, varied), varied);
      expect(shares(list, base)).toBe(true);
    }
  });

  it('indexes a front again when the cache is cleared before, during or after its preparation', () => {
    clearSearchCache();
    prepared(base);
    clearSearchCache();
    expectSame([...front(3, 'x'), ...base]);

    prepared(base);
    const midway = searchPreparation([...front(40, 'x'), ...base], textField, timeOf);
    expect(midway.step(1)).toBe(false);
    clearSearchCache(); // the front's ids taken so far belong to the dropped pool
    expectSame([...front(40, 'x'), ...base].map((r) => r), midway);

    prepared(base);
    const list = [...front(3, 'y'), ...base];
    const after = prepared(list);
    clearSearchCache();
    expectSame(list, after);
  });

  it('keeps searching records that gave their texts up, with any front, and never folds them', () => {
    clearSearchCache();
    // The reference: the same records, texts kept, in lists of their own.
    const copy = (list: Rec[]) => list.map((r) => ({ ...r }));
    const list = [...front(3, 'x'), ...base.map((r) => ({ ...r }))];
    const before = copy(list);
    const behind = list.slice(3);
    prepared(behind);
    const preparation = prepared(list);
    expect(keepSearchWithoutTexts(list, textField, 0)).toBe(3); // not within the front
    expect(searchKeptWithoutTexts(textField)).toBe(true);
    for (const r of list.slice(3)) r.text = '';
    expectSame(before, preparation);
    // Fronts far past a quarter of the records behind: kept apart, not indexed whole.
    let grown = list;
    let grownBefore = before;
    for (const [n, tag] of [[2, 'y'], [300, 'z']] as const) {
      const added = front(n, tag);
      grown = [...added, ...grown];
      grownBefore = [...copy(added), ...grownBefore];
      const p = prepared(grown);
      const fresh = prepared(grownBefore, (r: Rec) => textField(r));
      for (const query of QUERIES) expect(p.order(query), query).toEqual(fresh.order(query));
      expect(shares(grown, behind)).toBe(true);
    }
    clearSearchCache();
    expect(searchKeptWithoutTexts(textField)).toBe(false);
    expect(keepSearchWithoutTexts(grown.slice(), textField, 0)).toBe(-1); // no index to keep
  });

  it('orders the matches a filter passes as ranking the filtered records alone does', () => {
    clearSearchCache();
    const list = [...front(30, 'x'), ...base];
    const passes = (r: Rec) => Number(r.id.slice(1)) % 3 !== 0;
    const whole = prepared(list);
    const alone = prepared(list.filter(passes).map((r) => r), (r: Rec) => textField(r));
    for (const query of QUERIES.filter(Boolean)) {
      const kept = Array.from(whole.order(query)!).filter((i) => passes(list[i]));
      expect(kept.map((i) => list[i].id), query).toEqual(Array.from(alone.order(query)!).map((i) => list.filter(passes)[i].id));
    }
  });

  it('indexes a list as it arrives, its records giving their texts up at once', () => {
    clearSearchCache();
    const withTexts = base.map((r) => ({ ...r }));
    const arriving = searchOnArrival(textField, timeOf, 100);
    for (let i = 0; i < base.length; i += 64) {
      const at = arriving.records.length;
      arriving.add(withTexts.slice(i, i + 64).map((r) => ({ ...r })));
      for (let k = Math.max(at, 100); k < arriving.records.length; k++) arriving.records[k].text = '';
    }
    while (!arriving.step(7));
    expect(searchKeptWithoutTexts(textField)).toBe(true);
    const list = arriving.records as Rec[];
    const added = front(5, 'x');
    for (const [got, want] of [
      [list, withTexts],
      [[...added, ...list], [...added, ...withTexts]],
    ]) {
      const fresh = prepared(want, (r: Rec) => textField(r));
      const p = prepared(got);
      for (const query of QUERIES) expect(p.order(query), query).toEqual(fresh.order(query));
    }
    // The cache cleared while the list arrives: done, with no index to keep.
    const midway = searchOnArrival(textField, timeOf, 100);
    midway.add(base.slice(0, 10));
    clearSearchCache();
    expect(midway.step(1)).toBe(true);
    expect(searchKeptWithoutTexts(textField)).toBe(false);
  });
});
