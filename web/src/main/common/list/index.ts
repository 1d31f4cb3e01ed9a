// Search field, filter bar and windowed list shared by the list pages.
export { SearchBox, type SearchBoxProps } from './SearchBox';
export { FilterBar, type FilterBarProps } from './FilterBar';
export { FilterSelect, type FilterSelectProps, type SelectOption } from './FilterSelect';
export { WindowedList, type WindowedListProps, type ListRows } from './WindowedList';
export { AppBadge } from './AppBadge';
export { SearchedList, type SearchedListProps } from './SearchedList';
export {
  useListSearch,
  useDebounced,
  type ListSearch,
  type ListSearchOptions,
} from './useListSearch';
export { shorten } from './text';
export { CopyGlyph, CheckGlyph, PlusGlyph, DownloadGlyph, TrashGlyph, RetryGlyph } from './glyphs';
