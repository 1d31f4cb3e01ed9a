// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../shared/testing/fakeHost';
import { clearSearchCache, rankOrder, timestampOf, transcriptFields } from '../common/search';
import { loadAll, loadRecordLists } from './loading';
import { initialPageStateData, usePageState } from './pageState';
import { DATA_STORE, resetVaultCache, saveTranscriptions } from './persistence';
import type { TranscriptionRecord } from './records';
import {
  KEEP_TEXTS,
  needsTextsBack,
  placeOf,
  releaseOlderTexts,
  takeTextsBack,
  transcriptText,
  untilArrivalIndexed,
  useTranscriptText,
} from './transcriptTexts';

let fake: FakeHost;
const NOW = 1_800_000_000_000;
const stored = (n: number): TranscriptionRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `t${i}`,
    text: `dictation number ${i} about ${i % 2 ? 'the garden' : 'the budget'}`,
    timestamp: NOW - i * 1000,
    app: 'generic',
  }));

beforeEach(() => {
  fake = installFakeHost();
  resetVaultCache();
  clearSearchCache();
  usePageState.setState(initialPageStateData());
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

const hostList = () => fake.stores.get(DATA_STORE)!.transcriptions as TranscriptionRecord[];

/** The stored list loaded and indexed as it arrived, its older records' texts given up. */
async function loadReleased(n = KEEP_TEXTS + 40) {
  const file = stored(n);
  fake.saved.set(DATA_STORE, { transcriptions: file });
  await loadAll();
  await loadRecordLists();
  await untilArrivalIndexed();
  const list = usePageState.getState().transcriptions;
  expect(releaseOlderTexts(list)).toBe(true);
  return { file, list };
}

describe('older transcripts whose texts stay in the store', () => {
  it('are still found by the search and read back by their place when a row shows them', async () => {
    const { file, list } = await loadReleased();
    expect(list[KEEP_TEXTS - 1].text).toBe(file[KEEP_TEXTS - 1].text);
    expect(list.slice(KEEP_TEXTS).every((r) => r.text === '')).toBe(true);
    const order = rankOrder(list, 'number 3021', transcriptFields, timestampOf);
    expect(order && list[order[0]].id).toBe('t3021');

    // A dictation since: the record moves one place down, on the host too.
    usePageState.getState().addTranscription({ ...stored(1)[0], id: 'new', timestamp: NOW + 1 });
    await saveTranscriptions(usePageState.getState().transcriptions);
    const record = list[3021];
    expect(transcriptText(record)).toBeUndefined();
    const { result } = renderHook(() => useTranscriptText(record));
    await waitFor(() => expect(result.current).toBe(file[3021].text));
    expect(fake.callsOf('store_get').at(-1)!.args).toMatchObject({ start: 3022, count: 1 });
  });

  it('show none when the store holds another record at that place', async () => {
    const { list } = await loadReleased();
    hostList().splice(3010, 1); // changed behind the page's back
    const { result } = renderHook(() => useTranscriptText(list[3020]));
    await waitFor(() => expect(result.current).toBeNull(), { timeout: 3000 });
  });

  it('are never written whole; the next save sends what the refused one held', async () => {
    const { file } = await loadReleased();
    fake.failures.set('store_splice', 'busy');
    usePageState.getState().addTranscription({ ...stored(1)[0], id: 'a', timestamp: NOW + 1 });
    await saveTranscriptions(usePageState.getState().transcriptions);
    expect(fake.callsOf('store_set')).toHaveLength(0);
    fake.failures.delete('store_splice');
    usePageState.getState().addTranscription({ ...stored(1)[0], id: 'b', timestamp: NOW + 2 });
    await saveTranscriptions(usePageState.getState().transcriptions);
    const saved = fake.saved.get(DATA_STORE)!.transcriptions as TranscriptionRecord[];
    expect(saved.map((r) => r.id).slice(0, 3)).toEqual(['b', 'a', 't0']);
    expect(saved.slice(2)).toEqual(file);
  });

  it('take their texts back from the store once the index is dropped', async () => {
    const { file, list } = await loadReleased();
    expect(needsTextsBack(list)).toBe(false);
    clearSearchCache();
    expect(needsTextsBack(list)).toBe(true);
    await takeTextsBack(list);
    expect(list.map((r) => r.text)).toEqual(file.map((r) => r.text));
  });

  it('leave a stored record without a text out of the search, the rest of the list in', async () => {
    const file = stored(KEEP_TEXTS + 5);
    delete (file[KEEP_TEXTS + 2] as Partial<TranscriptionRecord>).text;
    fake.saved.set(DATA_STORE, { transcriptions: file });
    await loadAll();
    await loadRecordLists();
    await untilArrivalIndexed();
    const list = usePageState.getState().transcriptions;
    expect(list.map((r) => r.id)).toEqual(file.map((r) => r.id));
    const order = rankOrder(list, 'number 3003', transcriptFields, timestampOf);
    expect(order && list[order[0]].id).toBe('t3003');
  });

  it.each([
    ['newest first', [5, 4, 3, 2, 1], 3],
    ['equal times', [5, 3, 3, 3, 1], 3],
    ['out of order', [5, 1, 4, 2, 3], 2],
  ])('are found in the list by time stamp (%s)', (_, times, at) => {
    const list = times.map((t, i) => ({ id: `r${i}`, text: '', timestamp: t, app: '' }));
    expect(placeOf(list, list[at])).toBe(at);
  });
});
