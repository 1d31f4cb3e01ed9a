import { bench } from 'vitest';
import { rank, normaliseText, type SearchField } from './rank';
function prng(seed: number): () => number { let s = seed >>> 0; return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2 ** 32; }; }
const COMMON = ('the a to and of in is it that for on with as this be at we you are have i not but so can will just about please send me tomorrow today meeting project plan review team notes call email draft update client budget report schedule next week friday monday thanks hello could would should need think know want make sure quick follow up agenda deadline café résumé').split(' ');
interface Transcript { id: string; text: string; timestamp: number }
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
const records = makeRecords(50_000);
const fields = (r: Transcript): SearchField[] => [{ text: r.text, weight: 1 }];
const time = (r: Transcript) => r.timestamp;
const norm = records.map((r) => normaliseText(r.text));
rank(records, 'x', fields, time);
let t = performance.now(); for (let i = 0; i < 5; i++) records.forEach((r) => fields(r)); console.log('fieldsOf', (performance.now() - t) / 5);
t = performance.now(); for (let i = 0; i < 5; i++) norm.forEach((r) => r.includes('projct')); console.log('includes', (performance.now() - t) / 5);
t = performance.now(); for (let i = 0; i < 5; i++) rank(records, 'budget', fields, time); console.log('rank exact', (performance.now() - t) / 5);
t = performance.now(); for (let i = 0; i < 5; i++) rank(records, 'projct', fields, time); console.log('rank typo1', (performance.now() - t) / 5);
t = performance.now(); for (let i = 0; i < 5; i++) rank(records, 'projct meting', fields, time); console.log('rank typo2', (performance.now() - t) / 5);
t = performance.now(); for (let i = 0; i < 5; i++) rank(records, 'zzzzzzz', fields, time); console.log('rank nohit', (performance.now() - t) / 5);
bench('noop', () => {});
{
  const m = new Map<string, number>(); records.forEach((r, i) => m.set(r.text, i));
  let t2 = performance.now(); for (let i = 0; i < 5; i++) { let c = 0; for (const r of records) c += m.get(r.text)!; } console.log('mapget', (performance.now() - t2) / 5);
  t2 = performance.now(); for (let i = 0; i < 5; i++) { const a: unknown[] = []; records.forEach((r, index) => { a.push({ r, index, f: [1], w: [2] }); }); } console.log('alloc', (performance.now() - t2) / 5);
}
