// The row under the search box: the app select (only when some record has an
// application), the date select and the count "<shown> of <total>".
import {
  countLabel,
  DATE_FILTER_OPTIONS,
  SEARCH_TEXTS,
  type AppFilter,
  type AppOption,
  type DateFilter,
} from '../search';
import { FilterSelect } from './FilterSelect';
import './list.css';

export interface FilterBarProps {
  /** Empty on pages whose records carry no application: no app select then. */
  appOptions: readonly AppOption[];
  app: AppFilter;
  onApp: (app: AppFilter) => void;
  date: DateFilter;
  onDate: (date: DateFilter) => void;
  shown: number;
  total: number;
}

export function FilterBar({ appOptions, app, onApp, date, onDate, shown, total }: FilterBarProps) {
  return (
    <div className="filter-bar">
      {appOptions.length > 0 && (
        <FilterSelect
          value={app}
          allLabel={SEARCH_TEXTS.allApps}
          label={SEARCH_TEXTS.filterByApp}
          options={appOptions.map((o) => ({ value: o.id, label: o.label, icon: o.icon }))}
          onChange={onApp}
        />
      )}
      <FilterSelect
        value={date}
        allLabel={SEARCH_TEXTS.allTime}
        label={SEARCH_TEXTS.filterByDate}
        options={DATE_FILTER_OPTIONS}
        onChange={(v) => onDate(v as DateFilter)}
      />
      <span className="filter-count" aria-live="polite">
        {countLabel(shown, total)}
      </span>
    </div>
  );
}
