// The search and filter state of one list page: the typed text, the query
// that follows it 150 ms after the last keystroke, the app and date filter
// values, and the records listed. Runs on the main page's event loop; the
// ranking works on the page's whole list, so three things keep typing cheap:
// the filtered list keeps its identity while the filters stay (its search
// preparation, and the table it builds, go with it), that table is built in
// idle time as soon as the page shows, before the first query needs it, and
// a query's matches are record indices (ListedRecords), read only for the
// rows the list shows.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  appOptions,
  filter,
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
  if (typeof window.requestIdleCallback === 'function') {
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
): IdleHandle {
  return stepInIdle(
    searchPreparation(records, fieldsOf, timeOf),
    searchWarmUp(records, fieldsOf, timeOf),
  );
}

/** Runs a search preparation's steps, then the warm-up's, in idle time until both are done. */
function stepInIdle(
  preparation: SearchPreparation,
  warmUp: { step: (budgetMs: number) => boolean },
): IdleHandle {
  let handle: IdleHandle;
  let prepared = false;
  const step = (deadline?: IdleDeadline) => {
    do {
      if (!prepared) prepared = preparation.step(PREPARE_CHUNK);
      else if (warmUp.step(WARM_UP_STEP_MS)) return;
    } while (
      deadline &&
      deadline.timeRemaining() > PREPARE_SLACK_MS + (prepared ? WARM_UP_STEP_MS : 0)
    );
    handle = whenIdle(step);
  };
  handle = whenIdle(step);
  return { cancel: () => handle.cancel() };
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

  // With both filters at "all" the page's own list is ranked, so the table
  // prepared for it (in idle time or by an earlier query) is used again.
  const filtered = useMemo(
    () =>
      app === 'all' && date === 'all'
        ? records
        : filter(records, app, date, dateFilter.now, appOfRecord, timeOf),
    [records, app, date, dateFilter.now, appOfRecord, timeOf],
  );

  const preparation = useMemo(
    () => searchPreparation(filtered, fieldsOf, timeOf),
    [filtered, fieldsOf, timeOf],
  );
  useEffect(() => {
    const idle = stepInIdle(preparation, searchWarmUp(filtered, fieldsOf, timeOf));
    return () => idle.cancel();
  }, [preparation, filtered, fieldsOf, timeOf]);

  const listed = useMemo((): ListRows<T> => {
    const order = preparation.order(query);
    return order ? new ListedRecords(filtered, order) : filtered;
  }, [preparation, filtered, query]);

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
