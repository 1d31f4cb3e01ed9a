// Smart search and list filters shared by the list pages.
export { rank, normaliseText, scoreToken, editDistance, tokenTolerance, type SearchField } from './rank';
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
