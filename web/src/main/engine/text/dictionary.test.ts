import { describe, expect, it } from 'vitest';
import {
  COMMON_WORDS,
  correctText,
  exportDictionary,
  exportFileName,
  importDictionary,
  levenshtein,
  mayFuzzyMatch,
  maxEditDistance,
  relevantEntries,
  similarity,
  vocabList,
  vocabRules,
} from './dictionary';
import {
  type DictionaryEntry,
  defaultDictionary,
  normaliseEntries,
} from '../../data/dictionaryEntries';

let seq = 0;
function entries(...words: Array<string | [string, boolean]>): DictionaryEntry[] {
  return words.map((w) => {
    const [word, enabled] = typeof w === 'string' ? [w, true] : w;
    return { id: `e${seq++}`, word, enabled, createdAt: 1, updatedAt: 1 };
  });
}

describe('correctText', () => {
  const defaults = defaultDictionary();
  it.each([
    ['groq is fast', 'Groq is fast'],
    ['groqs', 'groqs'],
    ['open vscode now', 'open VS Code now'],
    ['I use vs code daily', 'I use VS Code daily'],
    ['VS CODE, vs code.', 'VS Code, VS Code.'],
    ['corvan rocks', 'Corvane rocks'], // one edit, longer side 7: 0.857
    ['grok rocks', 'grok rocks'], // one edit, longer side 4: 0.75
    ['corvanne rocks', 'Corvane rocks'],
    ['', ''],
    ['a_groq groq_b groq2 2groq', 'a_groq groq_b groq2 2groq'],
    ['ask Groq; groq!', 'ask Groq; Groq!'],
    ['café groq', 'café Groq'],
    ['groqé égroq groq', 'groqé égroq Groq'], // accented letters belong to the word
  ])('default dictionary: %j', (input, expected) => {
    expect(correctText(input, defaults)).toBe(expected);
  });

  it.each([
    { name: 'short words untouched', words: ['Cat', 'Dog'], input: 'cot dgo', out: 'cot dgo' },
    {
      name: 'two-edit miss on a long word',
      words: ['Kubernetesss'],
      input: 'kubernetes',
      out: 'Kubernetesss',
    },
    {
      name: 'ambiguous within 0.02',
      words: ['Marvella', 'Marbella'],
      input: 'marzella',
      out: 'marzella',
    },
    {
      name: 'closest wins',
      words: ['Tensorflow', 'Tensorbloww'],
      input: 'tensorflaw',
      out: 'Tensorflow',
    },
    {
      name: 'common word needs exactly one edit',
      words: ['Thenx'],
      input: 'then then',
      out: 'then then',
    },
    { name: 'apostrophe joins a word run', words: ["Hadn't"], input: "hadn't", out: "Hadn't" },
    {
      name: 'disabled entries ignored',
      words: [['Kubernetes', false] as [string, boolean]],
      input: 'kubernetes',
      out: 'kubernetes',
    },
    {
      name: 'longest alias first',
      words: ['New', 'New York Times'],
      input: 'the new york times',
      out: 'the New York Times',
    },
    {
      name: 'first of equal lower-case words',
      words: ['Kubernetes', 'kubernetes'],
      input: 'KUBERNETES kubernets',
      out: 'Kubernetes Kubernetes',
    },
    // Words of any script: accents and Cyrillic are letters, not separators.
    {
      name: 'accented exact',
      words: ['Müller'],
      input: 'herr müller, bitte',
      out: 'herr Müller, bitte',
    },
    { name: 'accented fuzzy', words: ['Zürichsee'], input: 'am zurichsee', out: 'am Zürichsee' },
    { name: 'Cyrillic exact', words: ['Москва'], input: 'я еду в москва.', out: 'я еду в Москва.' },
    {
      name: 'Cyrillic fuzzy',
      words: ['Корвейн'],
      input: 'спасибо корвеин',
      out: 'спасибо Корвейн',
    },
    { name: 'Cyrillic inside a word', words: ['Кот'], input: 'который кот', out: 'который Кот' },
    { name: 'Greek exact', words: ['Αθήνα'], input: 'στην αθήνα σήμερα', out: 'στην Αθήνα σήμερα' },
    {
      name: 'spaced alias allows one edit',
      words: ['Visual Studio'],
      input: 'visualstudi',
      out: 'Visual Studio',
    },
  ])('$name', ({ words, input, out }) => {
    expect(correctText(input, entries(...words))).toBe(out);
  });

  it('without fuzzy only the exact pass runs', () => {
    expect(correctText('corvanne and corvane', defaultDictionary(), { fuzzy: false })).toBe(
      'corvanne and Corvane',
    );
  });

  it('sees an edited entry even when the same list object is passed again', () => {
    const list = entries('Zephyr');
    expect(correctText('zephyr', list)).toBe('Zephyr');
    list[0] = { ...list[0], word: 'Zorro' };
    expect(correctText('zephyr zorro', list)).toBe('zephyr Zorro');
  });
});

describe('relevantEntries', () => {
  it.each([
    { words: ['Go'], text: 'I am going home', hits: ['Go'] },
    { words: ['VS Code'], text: 'open vscode', hits: ['VS Code'] },
    { words: ['Kubernetes'], text: 'deploy on kubernets please', hits: ['Kubernetes'] },
    { words: ['Postgres'], text: 'postgresql', hits: ['Postgres'] },
    { words: ['Groq'], text: '   ', hits: [] },
    { words: ['Qx'], text: 'a', hits: [] },
    { words: ['Zanzibar'], text: 'nothing here at all', hits: [] },
  ])('$words in $text', ({ words, text, hits }) => {
    expect(relevantEntries(text, entries(...words)).map((e) => e.word)).toEqual(hits);
  });

  it('puts exact hits first, then by distance, dictionary order for ties; honours the limit', () => {
    const list = entries('Kubernetez', 'Terraform', 'Ansibble', 'Ansible');
    const text = 'kubernetes terraform and ansible';
    expect(relevantEntries(text, list).map((e) => e.word)).toEqual([
      'Terraform',
      'Ansible',
      'Kubernetez',
      'Ansibble',
    ]);
    expect(relevantEntries(text, list, 2).map((e) => e.word)).toEqual(['Terraform', 'Ansible']);
  });
});

describe('vocabulary texts', () => {
  it('vocabList stops before the word that would cross 650 characters', () => {
    const long = 'x'.repeat(640);
    const list = entries(long, 'abcdefghij', 'ab', ['off', false], long);
    expect(vocabList(list)).toBe(long);
    expect(vocabList(entries('Groq', ' Groq ', 'Corvane'))).toBe('Groq, Corvane');
    expect(vocabList(entries(['x', false]))).toBe('');
  });

  it('vocabRules lists the first 30 enabled entries', () => {
    const words = Array.from({ length: 40 }, (_, i) => `w${i}`);
    const text = vocabRules(entries(['off', false], ...words));
    const lines = text.split('\n');
    expect(text.startsWith('\n\n[CUSTOM VOCABULARY & SPELLING RULES]\nUse these exact terms')).toBe(
      true,
    );
    expect(lines.slice(4)).toEqual(words.slice(0, 30).map((w) => `- "${w}"`));
    expect(text.endsWith('\n')).toBe(false);
    expect(vocabRules([])).toBe('');
  });
});

describe('building blocks', () => {
  it.each([
    ['', '', 0],
    ['kitten', 'sitting', 3],
    ['groq', 'groqs', 1],
    ['abc', '', 3],
  ])('levenshtein(%j, %j) = %i', (a, b, d) => {
    expect(levenshtein(a, b)).toBe(d);
    expect(levenshtein(b, a)).toBe(d);
  });

  it('similarity, maxEditDistance, mayFuzzyMatch', () => {
    expect(similarity('', '', 0)).toBe(0);
    expect(similarity('groqs', 'groq', 1)).toBeCloseTo(0.8);
    expect([3, 4, 7, 8].map(maxEditDistance)).toEqual([0, 1, 1, 2]);
    expect(COMMON_WORDS.size).toBe(106);
    expect(mayFuzzyMatch('code', 'cody')).toBe(true);
    expect(mayFuzzyMatch('code', 'coder')).toBe(true);
    expect(mayFuzzyMatch('code', 'codexx')).toBe(false);
    expect(mayFuzzyMatch('abc', 'abcd')).toBe(false);
  });
});

describe('normalise, import, export', () => {
  it('normaliseEntries validates, fills and de-duplicates ignoring case', () => {
    const out = normaliseEntries([
      { id: 'a', word: ' Kubernetes ', enabled: 0, createdAt: 5, updatedAt: 'x' },
      { id: 'b', word: 'kubernetes' },
      { word: '   ' },
      'Groq',
      null,
      { id: 7, word: 'Helm', enabled: false },
    ]);
    expect(out.map((e) => [e.word, e.enabled])).toEqual([
      ['Kubernetes', true],
      ['Helm', false],
    ]);
    expect(out[0].createdAt).toBe(5);
    expect(typeof out[0].updatedAt).toBe('number');
    expect(out[1].id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('round-trips through export and import, and rejects non-arrays', () => {
    const list = defaultDictionary();
    const text = exportDictionary([{ ...list[0], extra: 1 } as DictionaryEntry, ...list.slice(1)]);
    expect(text).toContain(
      '\n  {\n    "id": "default-groq",\n    "word": "Groq",\n    "enabled": true,',
    );
    expect(text).not.toContain('extra');
    expect(importDictionary(text)).toEqual({ valid: list, count: 3 });
    expect(importDictionary('{"word":"x"}')).toEqual({ valid: [], count: 0 });
    expect(importDictionary('not json')).toEqual({ valid: [], count: 0 });
    expect(exportFileName(Date.UTC(2024, 0, 5, 23, 59))).toBe('corvane-dictionary-2024-01-05.json');
  });
});

// ---------------------------------------------------------------------------
// The fast paths index and prune; these literal versions of the rules check
// that no pruning changes a result.

const WORD = /[\p{L}\p{M}\p{N}_]/u;
function refCorrect(text: string, list: DictionaryEntry[], fuzzy = true, minConf = 0.82): string {
  type A = { raw: string; norm: string; order: number };
  const by = new Map<string, A>();
  list.forEach((e, order) => {
    if (!e.enabled || e.word.trim() === '') return;
    const raw = e.word.trim();
    const norm = raw.toLowerCase();
    const prev = by.get(norm);
    if (!prev) by.set(norm, { raw, norm, order });
    else if (raw.length > prev.raw.length) prev.raw = raw;
  });
  const aliases = [...by.values()].sort((a, b) => b.raw.length - a.raw.length || a.order - b.order);
  if (text === '' || aliases.length === 0) return text;
  let out = '';
  for (let i = 0; i < text.length;) {
    const m = aliases.find(
      (a) =>
        text.slice(i, i + a.norm.length).toLowerCase() === a.norm &&
        (i === 0 || !WORD.test(text[i - 1])) &&
        (i + a.norm.length >= text.length || !WORD.test(text[i + a.norm.length])),
    );
    if (m) {
      out += m.raw;
      i += m.norm.length;
    } else out += text[i++];
  }
  if (!fuzzy) return out;
  const cmp = (a: A) =>
    a.norm.includes(' ') ? a.norm.replace(/[^\p{L}\p{M}\p{N}]/gu, '') : a.norm;
  return out.replace(/[\p{L}\p{M}\p{N}_]+(?:['’][\p{L}\p{M}\p{N}_]+)*/gu, (s) => {
    const u = s.toLowerCase();
    if (aliases.some((a) => a.raw === s || a.norm === u) || s.length < 4) return s;
    let cand: { a: A; d: number; c: number } | undefined;
    for (const a of aliases) {
      const c = cmp(a);
      if (!mayFuzzyMatch(s, c)) continue;
      const d = levenshtein(u, c);
      const allowed = a.norm.includes(' ') ? 1 : maxEditDistance(s.length);
      if (d === 0) {
        cand = { a, d: 0, c: 1 };
        continue;
      }
      if (d > allowed) continue;
      const conf = similarity(u, c, d);
      if (conf < minConf) continue;
      if (!cand || d < cand.d || (d === cand.d && conf > cand.c)) cand = { a, d, c: conf };
    }
    if (!cand || cand.c < minConf) return s;
    const best = cand;
    const ambiguous = aliases.some((a) => {
      if (a === best.a) return false;
      const d = levenshtein(u, cmp(a));
      return d === best.d && Math.abs(similarity(u, cmp(a), d) - best.c) <= 0.02 + 1e-9;
    });
    return ambiguous ? s : best.a.raw;
  });
}

function refRelevant(text: string, list: DictionaryEntry[], limit = 10): DictionaryEntry[] {
  const kept = list.filter((e) => e.enabled && e.word.trim() !== '');
  if (kept.length === 0 || text.trim() === '') return [];
  const lower = text.toLowerCase();
  const squashed = lower.replace(/[^\p{L}\p{M}\p{N}]/gu, '');
  const tokens = lower.split(/[^\p{L}\p{M}\p{N}]+/u).filter((t) => t.length >= 2);
  if (tokens.length === 0 && squashed.length < 2) return [];
  const hits: Array<[DictionaryEntry, number]> = [];
  for (const e of kept) {
    const w = e.word.trim().toLowerCase();
    const ws = w.replace(/[^\p{L}\p{M}\p{N}]/gu, '');
    const parts = new Set([ws, ...w.split(/[^\p{L}\p{M}\p{N}]+/u).filter((p) => p.length >= 2)]);
    let best = Infinity;
    if ((w.length >= 2 && lower.includes(w)) || (ws.length >= 4 && squashed.includes(ws))) best = 0;
    else
      outer: for (const p of parts) {
        if (p.length < 2) continue;
        for (const t of tokens) {
          if (t === p || (t.length >= 5 && p.length >= 5 && (t.includes(p) || p.includes(t)))) {
            best = 0;
            break outer;
          }
          if (t.length < 4 || p.length < 4 || Math.abs(t.length - p.length) > 2) continue;
          const d = levenshtein(t, p);
          if (d <= Math.max(1, Math.floor(Math.max(t.length, p.length) / 4)) && d < best) best = d;
        }
      }
    if (best <= 2) hits.push([e, best]);
  }
  return hits
    .sort((a, b) => a[1] - b[1])
    .slice(0, limit)
    .map((h) => h[0]);
}

function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe('fast paths agree with the literal rules', () => {
  const base = [
    'kubernetes',
    'terraform',
    'groq',
    'corvane',
    'postgres',
    'vscode',
    'ansible',
    'grafana',
    'the',
    'code',
    'müller',
    'москва',
  ];
  function mutate(r: () => number, w: string): string {
    const ops = Math.floor(r() * 3);
    let s = w;
    for (let k = 0; k < ops; k++) {
      const i = Math.floor(r() * (s.length + 1));
      const c = 'abcdeknorstu'[Math.floor(r() * 12)];
      const op = r();
      s =
        op < 0.33
          ? s.slice(0, i) + c + s.slice(i)
          : op < 0.66
            ? s.slice(0, i) + s.slice(i + 1)
            : s.slice(0, i) + c + s.slice(i + 1);
    }
    return r() < 0.3 ? s.toUpperCase() : s;
  }
  it('on random dictionaries and texts', () => {
    const r = rng(42);
    let fuzzyChanged = 0;
    for (let round = 0; round < 300; round++) {
      const words = Array.from({ length: 1 + Math.floor(r() * 12) }, () => {
        const w = mutate(r, base[Math.floor(r() * base.length)]);
        return r() < 0.2 ? `${w} ${mutate(r, base[Math.floor(r() * base.length)])}` : w;
      }).filter((w) => w.trim() !== '');
      const list = entries(...words.map((w): [string, boolean] => [w, r() > 0.1]));
      const text = Array.from({ length: 12 }, () =>
        mutate(r, base[Math.floor(r() * base.length)]),
      ).join(r() < 0.5 ? ' ' : ', ');
      const fuzzed = correctText(text, list);
      expect(fuzzed).toBe(refCorrect(text, list));
      if (fuzzed !== correctText(text, list, { fuzzy: false })) fuzzyChanged++;
      expect(correctText(text, list, { fuzzy: false })).toBe(refCorrect(text, list, false));
      expect(relevantEntries(text, list)).toEqual(refRelevant(text, list));
    }
    // The generator must reach the fuzzy pass, or the comparison proves little.
    expect(fuzzyChanged).toBeGreaterThan(30);
  });
});
