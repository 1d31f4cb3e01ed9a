// The search and filter state of one list page: the typed text, the query
// that follows it 150 ms after the last keystroke, the app and date filter
// values, and the records listed. Runs on the main page's event loop; the
// ranking works on the page's whole list, so three things keep typing cheap:
// the list's table serves every query whatever the filters (they only drop
// matches afterwards), that table is built in idle time as soon as the page
// shows, before the first query needs it, and a query's matches are record
// indices (ListedRecords), read only for the rows the list shows.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  appOptions,
  passesFilters,
  searchPreparation,
  searchWarmUp,
  SEARCH_DEBOUNCE_MS,
  type AppFilter,
  type AppOption,
  type DateFilter,
  type SearchField,
  type SearchPreparation,
} from '../search';
import type { ListRows } from './WindowedList';
import { PROFILES } from '../../engine/text';

export interface ListSearchOptions<T> {
  records: readonly T[];
  fieldsOf: (record: T) => readonly SearchField[];
  timeOf: (record: T) => number;
  /** The record's application profile id; pages without an app filter leave it out. */
  appOf?: (record: T) => string | undefined;
}

export interface ListSearch<T> {
  text: string;
  setText: (text: string) => void;
  /** The typed text has not reached the query yet. */
  pending: boolean;
  query: string;
  app: AppFilter;
  setApp: (app: AppFilter) => void;
  date: DateFilter;
  setDate: (date: DateFilter) => void;
  appOptions: AppOption[];
  /** The records shown: the filtered list itself while the query is empty, else its matches in rank order. */
  listed: ListRows<T>;
}

/** A query's matches over a list: its records at the given indices, in that order. */
export class ListedRecords<T> implements ListRows<T> {
  constructor(
    private readonly records: readonly T[],
    private readonly order: Int32Array,
  ) {}

  get length(): number {
    return this.order.length;
  }

  at(index: number): T | undefined {
    return index >= 0 && index < this.order.length ? this.records[this.order[index]] : undefined;
  }
}

const noApp = () => undefined;

/** The indices of `order` whose records pass `passes`, in that order. */
function passingOrder<T>(
  records: readonly T[],
  order: Int32Array,
  passes: (record: T) => boolean,
): Int32Array {
  const out = new Int32Array(order.length);
  let n = 0;
  for (let i = 0; i < order.length; i++) if (passes(records[order[i]])) out[n++] = order[i];
  return out.subarray(0, n);
}

/** The query that follows `text` once it has stayed unchanged for `delayMs`. */
export function useDebounced(text: string, delayMs: number = SEARCH_DEBOUNCE_MS): string {
  const [value, setValue] = useState(text);
  useEffect(() => {
    if (value === text) return;
    const timer = setTimeout(() => setValue(text), delayMs);
    return () => clearTimeout(timer);
  }, [text, value, delayMs]);
  return value;
}

type IdleHandle = { cancel: () => void };

/** Runs `work` when the page is idle (or soon, where idle callbacks are missing). */
export function whenIdle(work: (deadline?: IdleDeadline) => void): IdleHandle {
  if (typeof window !== 'undefined' && typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(work, { timeout: 2000 });
    return { cancel: () => window.cancelIdleCallback(id) };
  }
  const id = setTimeout(work, 50);
  return { cancel: () => clearTimeout(id) };
}

/** Records whose texts are normalised per idle step, so that no step holds up a keystroke. */
const PREPARE_CHUNK = 250;
/** An idle step stops once less than this is left of the idle period (ms). */
const PREPARE_SLACK_MS = 3;

/** How long one idle step runs warm-up rounds for, at most about (ms). */
const WARM_UP_STEP_MS = 4;

/**
 * Prepares the search over `records` in idle time, a chunk of records at a
 * time, the list's table (and the records' times) included, then warms the
 * query code up over a sample of the list: afterwards a query costs only
 * look-ups, in code the engine has optimised.
 */
export function prepareInIdle<T>(
  records: readonly T[],
  fieldsOf: (record: T) => readonly SearchField[],
  timeOf: (record: T) => number,
  done?: () => void,
): IdleHandle {
  return stepInIdle(
    searchPreparation(records, fieldsOf, timeOf),
    searchWarmUp(records, fieldsOf, timeOf),
    done,
  );
}

/**
 * Runs `step` in idle time until it answers true, then `done`: as many
 * steps an idle period as leave more than `slackMs()` of it.
 */
export function runInIdle(
  step: () => boolean,
  slackMs: () => number = () => PREPARE_SLACK_MS,
  done?: () => void,
): IdleHandle {
  let handle: IdleHandle;
  const run = (deadline?: IdleDeadline) => {
    do {
      if (step()) {
        done?.();
        return;
      }
    } while (deadline && deadline.timeRemaining() > slackMs());
    handle = whenIdle(run);
  };
  handle = whenIdle(run);
  return { cancel: () => handle.cancel() };
}

/** Runs a search preparation's steps, then the warm-up's, in idle time until both are done. */
function stepInIdle(
  preparation: SearchPreparation,
  warmUp: { step: (budgetMs: number) => boolean },
  done?: () => void,
): IdleHandle {
  let prepared = false;
  return runInIdle(
    () => {
      if (prepared) return warmUp.step(WARM_UP_STEP_MS);
      prepared = preparation.step(PREPARE_CHUNK);
      return false;
    },
    () => PREPARE_SLACK_MS + (prepared ? WARM_UP_STEP_MS : 0),
    done,
  );
}

export function useListSearch<T>({
  records,
  fieldsOf,
  timeOf,
  appOf,
}: ListSearchOptions<T>): ListSearch<T> {
  const [text, setText] = useState('');
  const query = useDebounced(text);
  const [app, setApp] = useState<AppFilter>('all');
  // The date rule is applied as of the moment the filter was chosen.
  const [dateFilter, setDateFilter] = useState<{ value: DateFilter; now: number }>({
    value: 'all',
    now: 0,
  });
  const date = dateFilter.value;
  const setDate = useCallback((value: DateFilter) => setDateFilter({ value, now: Date.now() }), []);
  const appOfRecord = appOf ?? noApp;

  const options = useMemo(
    () => (appOf ? appOptions(records, appOf, PROFILES) : []),
    [records, appOf],
  );

  // The page's whole list is ranked, whatever the filters, so the table
  // prepared for it (in idle time or by an earlier query) serves every
  // query; the filters then keep the matches they pass, in rank order. A
  // record's score does not depend on the other records, so this orders the
  // filtered records as ranking them alone would.
  const filtering = app !== 'all' || date !== 'all';
  const passes = useCallback(
    (r: T) => passesFilters(r, app, date, dateFilter.now, appOfRecord, timeOf),
    [app, date, dateFilter.now, appOfRecord, timeOf],
  );
  const filtered = useMemo(
    () => (filtering ? records.filter(passes) : records),
    [records, filtering, passes],
  );

  const preparation = useMemo(
    () => searchPreparation(records, fieldsOf, timeOf),
    [records, fieldsOf, timeOf],
  );
  useEffect(() => {
    const idle = stepInIdle(preparation, searchWarmUp(records, fieldsOf, timeOf));
    return () => idle.cancel();
  }, [preparation, records, fieldsOf, timeOf]);

  const listed = useMemo((): ListRows<T> => {
    const order = preparation.order(query);
    if (!order) return filtered;
    return new ListedRecords(records, filtering ? passingOrder(records, order, passes) : order);
  }, [preparation, records, filtered, filtering, passes, query]);

  return {
    text,
    setText,
    pending: text !== query,
    query,
    app,
    setApp,
    date,
    setDate,
    appOptions: options,
    listed,
  };
}
