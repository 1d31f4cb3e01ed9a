// List filters shared by the record pages: by application and by date, and
// the application options offered. Pure; "now" is always passed in.

export type DateFilter = 'all' | 'today' | 'yesterday' | 'week' | 'month';

/** "all" or an application profile id. */
export type AppFilter = string;

export const DATE_FILTER_OPTIONS: ReadonlyArray<{ value: Exclude<DateFilter, 'all'>; label: string }> = [
  { value: 'today', label: 'Today' },
  { value: 'yesterday', label: 'Yesterday' },
  { value: 'week', label: 'Past 7 days' },
  { value: 'month', label: 'Past 30 days' },
];

export const DAY_MS = 86_400_000;

/** Local midnight of the day of `time`. */
export function startOfDay(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Local midnight of the calendar day before the day of `time`. */
function startOfPreviousDay(time: number): number {
  const d = new Date(time);
  // The calendar's previous day, not 24 hours back: across a daylight-saving
  // change 24 hours before 00:30 can fall two calendar days back.
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1).getTime();
}

export function passesDateFilter(time: number, value: DateFilter, now: number): boolean {
  switch (value) {
    case 'today':
      return startOfDay(time) === startOfDay(now);
    case 'yesterday':
      return startOfDay(time) === startOfPreviousDay(now);
    case 'week':
      return time >= now - 7 * DAY_MS;
    case 'month':
      return time >= now - 30 * DAY_MS;
    default:
      return true;
  }
}

/** The records of application `app` (any when "all") whose time passes the date rule; order kept. */
export function filter<T>(
  records: readonly T[],
  app: AppFilter,
  date: DateFilter,
  now: number,
  appOf: (record: T) => string | undefined,
  timeOf: (record: T) => number,
): T[] {
  return records.filter((r) => passesFilters(r, app, date, now, appOf, timeOf));
}

/** Whether one record passes both filters (see filter). */
export function passesFilters<T>(
  record: T,
  app: AppFilter,
  date: DateFilter,
  now: number,
  appOf: (record: T) => string | undefined,
  timeOf: (record: T) => number,
): boolean {
  return (app === 'all' || appOf(record) === app) && passesDateFilter(timeOf(record), date, now);
}

/** What the app select shows for one application id. */
export interface AppOption {
  id: string;
  label: string;
  icon: string;
}

/** The part of an application profile the options need. */
export interface AppProfileLike {
  id: string;
  label: string;
  icon: string;
}

/**
 * The distinct non-empty application ids of the records, each with its
 * profile's label and icon (an id no profile knows takes those of
 * "generic"), sorted by label in the user's locale.
 */
export function appOptions<T>(
  records: readonly T[],
  appOf: (record: T) => string | undefined,
  profiles: readonly AppProfileLike[],
  locale?: string | string[],
): AppOption[] {
  const byId = new Map(profiles.map((p) => [p.id, p]));
  const generic = byId.get('generic');
  const seen = new Set<string>();
  const out: AppOption[] = [];
  for (const r of records) {
    const id = appOf(r);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    const p = byId.get(id) ?? generic;
    out.push({ id, label: p?.label ?? id, icon: p?.icon ?? '' });
  }
  const collator = new Intl.Collator(locale);
  return out.sort((a, b) => collator.compare(a.label, b.label));
}
