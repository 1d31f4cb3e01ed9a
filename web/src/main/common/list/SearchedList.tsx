// What a searchable, filterable list page shows below its header: the search
// box, the filter bar (once the page has records), and either the page's list
// or an empty state ("No results for your search." when the search or the
// filters hide every record). Runs on the main page's event loop.
import type { ReactNode } from 'react';
import { EmptyState } from '../ui';
import { FilterBar } from './FilterBar';
import { SearchBox } from './SearchBox';
import type { ListSearch } from './useListSearch';

export interface SearchedListProps<T> {
  search: ListSearch<T>;
  /** How many records the page has before searching and filtering. */
  total: number;
  placeholder: string;
  /** Shown while the page has no records at all. */
  empty: ReactNode;
  /** The list of `search.listed`, shown while that is not empty. */
  children: ReactNode;
}

export function SearchedList<T>({
  search,
  total,
  placeholder,
  empty,
  children,
}: SearchedListProps<T>) {
  return (
    <>
      <SearchBox
        value={search.text}
        onChange={search.setText}
        placeholder={placeholder}
        pending={search.pending}
      />
      {total > 0 && (
        <FilterBar
          appOptions={search.appOptions}
          app={search.app}
          onApp={search.setApp}
          date={search.date}
          onDate={search.setDate}
          shown={search.listed.length}
          total={total}
        />
      )}
      {search.listed.length === 0 ? (
        <div className="list-empty">
          <EmptyState>{total === 0 ? empty : 'No results for your search.'}</EmptyState>
        </div>
      ) : (
        children
      )}
    </>
  );
}
