// Smart search and list filters shared by the list pages.
export {
  rank,
  rankOrder,
  normaliseText,
  scoreToken,
  editDistance,
  tokenTolerance,
  clearSearchCache,
  prepareSearch,
  searchPreparation,
  searchWarmUp,
  type SearchField,
  type SearchPreparation,
} from './rank';
export {
  filter,
  appOptions,
  passesDateFilter,
  startOfDay,
  DATE_FILTER_OPTIONS,
  DAY_MS,
  type AppFilter,
  type DateFilter,
  type AppOption,
  type AppProfileLike,
} from './filters';
export { placeMenu, type Rect, type MenuPlacement } from './menu';
export {
  SEARCH_DEBOUNCE_MS,
  SEARCH_TEXTS,
  countLabel,
  HISTORY_PLACEHOLDER,
  TRANSCRIPTS_PLACEHOLDER,
  TRANSFORMS_PLACEHOLDER,
  DICTIONARY_PLACEHOLDER,
  chatSessionFields,
  transcriptFields,
  transformFields,
  dictionaryFields,
  timestampOf,
  updatedAtOf,
} from './families';
