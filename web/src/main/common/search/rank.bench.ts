// Ranking cost over a large transcript list: 50,000 dictations, a two-word
// query with one typo, as the Transcripts page runs it after the debounce;
// and 250,000 dictations indexed in idle time (as the page has them), with
// the word-start queries a user types and one that matches a fifth of them:
// rank() (the records themselves, the list compared with the indexed one)
// and a preparation's order() (record indices, as the list pages query).
import { bench, describe } from 'vitest';
import {
  clearSearchCache,
  prepareSearch,
  rank,
  searchIndexBytes,
  searchPreparation,
  type SearchField,
} from './rank';

interface Transcript {
  id: string;
  text: string;
  timestamp: number;
}

function prng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const COMMON = (
  'the a to and of in is it that for on with as this be at we you are have i not but so can ' +
  'will just about please send me tomorrow today meeting project plan review team notes call ' +
  'email draft update client budget report schedule next week friday monday thanks hello ' +
  'could would should need think know want make sure quick follow up agenda deadline café résumé'
).split(' ');

function makeRecords(n: number): Transcript[] {
  const rnd = prng(42);
  const syll = ['ka', 'lo', 'mi', 'ter', 'son', 'ra', 'vel', 'din', 'quo', 'bre', 'stan', 'ix'];
  const rare: string[] = [];
  for (let i = 0; i < 4000; i++) {
    const k = 2 + Math.floor(rnd() * 3);
    let w = '';
    for (let j = 0; j < k; j++) w += syll[Math.floor(rnd() * syll.length)];
    rare.push(w);
  }
  const out: Transcript[] = [];
  const t0 = Date.UTC(2026, 0, 1);
  for (let i = 0; i < n; i++) {
    const words = 8 + Math.floor(rnd() * 50);
    const parts: string[] = [];
    for (let j = 0; j < words; j++) {
      const w = rnd() < 0.7 ? COMMON[Math.floor(rnd() * COMMON.length)] : rare[Math.floor(rnd() * rare.length)];
      parts.push(j === 0 ? w[0].toUpperCase() + w.slice(1) : w);
    }
    out.push({ id: String(i), text: parts.join(' ') + '.', timestamp: t0 + i * 60_000 });
  }
  return out.reverse();
}

const largest = makeRecords(250_000);
const records = largest.slice(200_000);
const fewer = records.slice(0, 5_000);
const fields = (r: Transcript): SearchField[] => [{ text: r.text, weight: 1 }];
const time = (r: Transcript) => r.timestamp;
const query = 'projct meting';

// The index of the largest list alone, built in the page's idle steps (250
// records a step): its typed arrays' bytes and the longest step.
{
  clearSearchCache();
  const preparation = searchPreparation(largest, fields, time);
  let steps = 0;
  let longest = 0;
  for (let done = false; !done; steps++) {
    const t = performance.now();
    done = preparation.step(250);
    longest = Math.max(longest, performance.now() - t);
  }
  const mb = (searchIndexBytes([largest]) / 2 ** 20).toFixed(1);
  console.log(
    `index of ${largest.length} transcripts: ${mb} MiB of typed arrays, ` +
      `${steps} idle steps of 250 records, the longest ${longest.toFixed(1)} ms`,
  );
  clearSearchCache();
}

// One dictation on top of the indexed 250,000: the new list (one record in
// front of the old one) made ready in idle steps of 250 records, as the
// transcripts' warm-up does it; "before" indexes the new list whole, as
// every new list was (another fields function finds no table to keep),
// "after" keeps the old list's table. Then the time of a query over each.
{
  const TYPED = [Int8Array, Uint8Array, Uint16Array, Int32Array, Uint32Array, Float32Array, Float64Array];
  const scope = globalThis as unknown as Record<string, unknown>;
  /** Runs `work` with each typed array made counted: its bytes, unless it is a view of another's buffer. */
  const typedBytes = (work: () => void): number => {
    let bytes = 0;
    for (const Base of TYPED) {
      const Original = Base as unknown as new (...args: unknown[]) => ArrayBufferView;
      scope[Base.name] = class extends Original {
        constructor(...args: unknown[]) {
          super(...args);
          if (!(args[0] instanceof ArrayBuffer)) bytes += this.byteLength;
        }
        static [Symbol.hasInstance](value: unknown) {
          return value instanceof Original;
        }
      };
    }
    try {
      work();
    } finally {
      for (const Base of TYPED) scope[Base.name] = Base;
    }
    return bytes;
  };
  const ready = (list: Transcript[], fieldsOf: (r: Transcript) => SearchField[]) => {
    const preparation = searchPreparation(list, fieldsOf, time);
    let ms = 0;
    let steps = 0;
    let longest = 0;
    for (let done = false; !done; steps++) {
      const t = performance.now();
      done = preparation.step(250);
      const took = performance.now() - t;
      ms += took;
      longest = Math.max(longest, took);
    }
    return { preparation, ms, steps, longest };
  };
  const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1];
  const timed = (run: () => void) => {
    const t = performance.now();
    run();
    return performance.now() - t;
  };
  const dictation = (n: number): Transcript => ({ id: `new${n}`, text: `Budget review for the new client number ${n}.`, timestamp: Date.UTC(2026, 6, 1) + n });
  clearSearchCache();
  searchPreparation(largest, fields, time).step(Infinity);
  const whole = (r: Transcript) => fields(r);
  const next = [dictation(1), ...largest];
  const before = ready(next, whole);
  const after = ready(next, fields);
  // Later dictations, each on the list before: their median.
  let list = next;
  const later: ReturnType<typeof ready>[] = [];
  for (let n = 2; n <= 10; n++) later.push(ready((list = [dictation(n), ...list]), fields));
  const following = [dictation(11), ...list];
  const bytesBefore = typedBytes(() => ready(following, (r) => fields(r)));
  const bytesAfter = typedBytes(() => ready(following, fields));
  const mib = (bytes: number) =>
    bytes < 2 ** 20 ? `${(bytes / 2 ** 10).toFixed(1)} KiB` : `${(bytes / 2 ** 20).toFixed(2)} MiB`;
  console.log(
    `one dictation on ${largest.length} transcripts, search made ready: ` +
      `before ${before.ms.toFixed(0)} ms in ${before.steps} steps (longest ${before.longest.toFixed(1)} ms), ` +
      `${mib(bytesBefore)} of typed arrays made; ` +
      `after ${median(later.map((r) => r.ms)).toFixed(2)} ms in ${later[0].steps} step (median of 9, ` +
      `the first ${after.ms.toFixed(1)} ms), ${mib(bytesAfter)} of typed arrays made`,
  );
  for (const q of ['bud', 'budget', query, 'kalo', 'client budget']) {
    const same = String(before.preparation.order(q)) === String(after.preparation.order(q));
    const whole: number[] = [];
    const layered: number[] = [];
    for (let n = 0; n < 31; n++) {
      whole.push(timed(() => before.preparation.order(q)));
      layered.push(timed(() => after.preparation.order(q)));
    }
    console.log(
      `  order() "${q}", median of 31: one table ${median(whole).toFixed(2)} ms, ` +
        `kept table + front ${median(layered).toFixed(2)} ms` +
        (same ? '' : ' (RESULTS DIFFER)'),
    );
  }
  clearSearchCache();
}

const hits = rank(records, query, fields, time).length;
console.log(`rank: ${records.length} transcripts, query "${query}", ${hits} matches`);

describe('rank 50,000 transcripts', () => {
  bench(`two-word query with a typo ("${query}")`, () => {
    rank(records, query, fields, time);
  }, { iterations: 10, warmupIterations: 2 });

  bench(`first search after the page opens, same query (texts not yet normalised)`, () => {
    clearSearchCache();
    rank(records, query, fields, time);
  }, { iterations: 5, warmupIterations: 1 });

  bench('one exact word ("budget")', () => {
    rank(records, 'budget', fields, time);
  }, { iterations: 10, warmupIterations: 2 });
});

describe('rank 250,000 transcripts, indexed in idle time', () => {
  bench('index the list (idle time, in steps)', () => {
    clearSearchCache();
    prepareSearch(largest, fields, time);
  }, { iterations: 2, warmupIterations: 0 });

  for (const q of ['bud', 'budget', query, 'kalo'])
    bench(`"${q}" (${rank(largest, q, fields, time).length} matches)`, () => {
      rank(largest, q, fields, time);
    }, { iterations: 10, warmupIterations: 2 });

  const preparation = searchPreparation(largest, fields, time);
  for (const q of ['bud', 'budget', query, 'kalo'])
    bench(`order() "${q}"`, () => {
      preparation.order(q);
    }, { iterations: 10, warmupIterations: 2 });
});

describe('rank 5,000 transcripts', () => {
  bench(`two-word query with a typo ("${query}")`, () => {
    rank(fewer, query, fields, time);
  }, { iterations: 50, warmupIterations: 5 });

  bench('first search after the page opens (texts not yet normalised)', () => {
    clearSearchCache();
    rank(fewer, query, fields, time);
  }, { iterations: 20, warmupIterations: 2 });

  bench('prepareSearch alone (what idle-time preparation takes off the first query)', () => {
    clearSearchCache();
    prepareSearch(fewer, fields);
  }, { iterations: 20, warmupIterations: 2 });
});
