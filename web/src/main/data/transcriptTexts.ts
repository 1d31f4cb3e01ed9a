// The texts of older transcriptions stay in the data store, not in the page.
// A history of hundreds of thousands of dictations is mostly their texts
// (about 50 MB at 250,000), and the page needs only a few of them at a time:
// the newest for the dashboard and a paste of the last one, the rows the
// Transcripts page shows. So once the list's search is prepared (the index
// keeps each text's words), the records past the newest KEEP_TEXTS give
// their texts up (the text becomes "") and a row that shows one reads it
// from the host's store, by its place in the list, checked against its id.
// The list read at start is indexed as it arrives, and its older records give
// their texts up right then (readWithIndex).
//
// The list only ever gains records at its front or is emptied, so a record's
// place is found from its time stamp. A list holding records without their
// texts is never written whole (that would store them without text): the
// saves send only the records added, and a save that cannot is refused.
// Main page's event loop.
import { useEffect, useSyncExternalStore } from 'react';
import * as host from '../../shared/host';
import { runInIdle } from '../common/list/useListSearch';
import {
  keepSearchWithoutTexts,
  searchKeptWithoutTexts,
  searchOnArrival,
  timestampOf,
  transcriptFields,
} from '../common/search';
import { usePageState } from './pageState';
import { DATA_STORE, refuseWholeWrites } from './persistence';
import type { TranscriptionRecord } from './records';

/** The newest records keep their texts in the page. */
export const KEEP_TEXTS = 3000;
/** Texts read from the store and kept for the rows shown, newest read last. */
const READ_KEPT = 2000;
/** One read takes the records between two wanted ones this close together too. */
const READ_GAP = 16;
/** Records per read, at most. */
const READ_STRETCH = 200;
/** A read whose records were not the ones asked for (a save on its way) is tried again. */
const READ_TRIES = 3;
const RETRY_MS = 250;

// Some records of the current list have given their texts up: the last
// `releasedTail` of it (the list only gains records in front).
let released = false;
let releasedTail = 0;
// Texts read back, by record; null when a record's text could not be read.
const readTexts = new Map<TranscriptionRecord, string | null>();
const wanted = new Map<TranscriptionRecord, number>();
let readScheduled = false;
const listeners = new Set<() => void>();

/** The text of a record, wherever it is: undefined while it is being read, null if it cannot be. */
export function transcriptText(record: TranscriptionRecord): string | null | undefined {
  if (record.text !== '' || !released) return record.text;
  return readTexts.get(record);
}

/** Whether `list` may hold records whose texts are only in the store (see above). */
export function holdsTextsElsewhere(list: readonly TranscriptionRecord[]): boolean {
  return released && list.some((r) => r.text === '');
}

refuseWholeWrites('transcriptions', (list) =>
  holdsTextsElsewhere(list as readonly TranscriptionRecord[])
    ? 'the stored transcriptions changed in a way this window cannot follow; restart Corvane'
    : null,
);

/**
 * The records of `list` past the newest KEEP_TEXTS give their texts up, once
 * the list's search is prepared; false when it is not (nothing changes).
 */
export function releaseOlderTexts(list: readonly TranscriptionRecord[]): boolean {
  if (list.length <= KEEP_TEXTS) return false;
  const to = Math.max(KEEP_TEXTS, list.length - releasedTail);
  const first = keepSearchWithoutTexts(list, transcriptFields, KEEP_TEXTS, to);
  if (first < 0) return false;
  giveTextsUp(list, first, to);
  performance.mark('transcript-texts-released');
  return true;
}

// Records [from, to) of `list` give their texts up; every record from
// `tailFrom` to the list's end has then done so.
function giveTextsUp(
  list: readonly TranscriptionRecord[],
  from: number,
  to: number,
  tailFrom = from,
): void {
  released = true;
  for (let i = from; i < to; i++) (list[i] as { text: string }).text = '';
  releasedTail = Math.max(releasedTail, list.length - tailFrom);
}

// Settled once the list read at start is indexed (or its index given up).
let arrivalIndexed: Promise<void> = Promise.resolve();

/** Settled once the stored list's index, made while it was read, is in place. */
export function untilArrivalIndexed(): Promise<void> {
  return arrivalIndexed;
}

/** Records per idle step of the postings written once the stored list is in. */
const ARRIVAL_STEP = 250;

/**
 * The stored list as it is read, a stretch at a time: each stretch is
 * indexed as it comes and its records past the newest KEEP_TEXTS give their
 * texts up at once, so the page never holds the whole history's texts.
 * `records` is the list read so far; arrived() is told once the read is
 * over (whether the list came whole), and the index is finished in idle time.
 */
export function readWithIndex(): {
  records: readonly unknown[];
  add(stretch: readonly unknown[]): void;
  arrived(whole: boolean): void;
} {
  const search = searchOnArrival<TranscriptionRecord>(transcriptFields, timestampOf, KEEP_TEXTS);
  let settle: () => void = () => undefined;
  arrivalIndexed = new Promise((resolve) => (settle = resolve));
  return {
    records: search.records,
    add(stretch) {
      const from = search.records.length;
      search.add(stretch as readonly TranscriptionRecord[]);
      const list = search.records;
      if (list.length <= KEEP_TEXTS) return;
      giveTextsUp(list, Math.max(from, KEEP_TEXTS), list.length, KEEP_TEXTS);
    },
    arrived(whole) {
      if (!whole) return settle();
      runInIdle(
        () => search.step(ARRIVAL_STEP),
        undefined,
        () => {
          if (released) performance.mark('transcript-texts-released');
          settle();
        },
      );
    },
  };
}

/** Whether `list`'s search must have the texts back before it can be prepared (the index was dropped). */
export function needsTextsBack(list: readonly TranscriptionRecord[]): boolean {
  return released && !searchKeptWithoutTexts(transcriptFields) && holdsTextsElsewhere(list);
}

/**
 * Puts the stored texts back into the records of `list` that gave theirs up,
 * read from the store a stretch at a time; a record the store does not hold
 * at its place (the list changed meanwhile) keeps "".
 */
export async function takeTextsBack(list: readonly TranscriptionRecord[]): Promise<void> {
  releasedTail = 0;
  const stretch = 2000;
  for (let start = 0; start < list.length; start += stretch) {
    const part = await host.storeGetSlice<unknown[]>(DATA_STORE, 'transcriptions', start, stretch);
    if (!Array.isArray(part)) return;
    part.forEach((item, k) => {
      const record = list[start + k];
      const stored = item as Partial<TranscriptionRecord> | null;
      if (record?.text === '' && stored?.id === record.id && typeof stored.text === 'string')
        (record as { text: string }).text = stored.text;
    });
  }
}

/** Everything read is forgotten: the lists were emptied (a wipe) or loaded again. */
export function forgetTranscriptTexts(): void {
  released = false;
  releasedTail = 0;
  readTexts.clear();
  wanted.clear();
  notify();
}

function notify(): void {
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A record's text for a row: read from the store when the page no longer holds it. */
export function useTranscriptText(record: TranscriptionRecord): string | null | undefined {
  const text = useSyncExternalStore(subscribe, () => transcriptText(record));
  useEffect(() => {
    if (text === undefined) want(record);
  }, [record, text]);
  return text;
}

function want(record: TranscriptionRecord, tries = READ_TRIES): void {
  if (readTexts.has(record)) return;
  wanted.set(record, Math.max(wanted.get(record) ?? 0, tries));
  if (readScheduled) return;
  readScheduled = true;
  setTimeout(() => void readWanted(), 0);
}

/** Where `record` is in `list` (newest first): by its time stamp, else by a scan. */
export function placeOf(list: readonly TranscriptionRecord[], record: TranscriptionRecord): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid].timestamp > record.timestamp) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < list.length && list[i].timestamp === record.timestamp; i++)
    if (list[i] === record) return i;
  return list.indexOf(record);
}

// Reads the wanted texts: the places sorted, near ones in one read.
async function readWanted(): Promise<void> {
  readScheduled = false;
  const list = usePageState.getState().transcriptions;
  const places: { at: number; record: TranscriptionRecord; tries: number }[] = [];
  for (const [record, tries] of wanted) {
    const at = placeOf(list, record);
    if (at >= 0) places.push({ at, record, tries });
  }
  wanted.clear();
  places.sort((a, b) => a.at - b.at);
  const reads: (typeof places)[] = [];
  for (const p of places) {
    const run = reads[reads.length - 1];
    if (run && p.at - run[run.length - 1].at <= READ_GAP && p.at - run[0].at < READ_STRETCH)
      run.push(p);
    else reads.push([p]);
  }
  await Promise.all(reads.map((run) => readRun(run)));
  notify();
}

async function readRun(
  run: { at: number; record: TranscriptionRecord; tries: number }[],
): Promise<void> {
  const start = run[0].at;
  let part: unknown = null;
  try {
    part = await host.storeGetSlice(
      DATA_STORE,
      'transcriptions',
      start,
      run[run.length - 1].at - start + 1,
    );
  } catch (e) {
    console.error('Transcript texts could not be read:', e);
  }
  for (const { at, record, tries } of run) {
    const item = (Array.isArray(part) ? part[at - start] : null) as Partial<TranscriptionRecord>;
    if (item?.id === record.id && typeof item.text === 'string') keep(record, item.text);
    else if (tries > 1) setTimeout(() => want(record, tries - 1), RETRY_MS);
    else keep(record, null);
  }
}

function keep(record: TranscriptionRecord, text: string | null): void {
  readTexts.delete(record);
  readTexts.set(record, text);
  if (readTexts.size > READ_KEPT) readTexts.delete(readTexts.keys().next().value!);
}
