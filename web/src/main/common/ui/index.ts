export { ClickableCard, hasTextSelection, type ClickableCardProps } from './ClickableCard';
export { Dialog, type DialogProps } from './Dialog';
export { EmptyState } from './EmptyState';
export { PageHeader, type PageHeaderProps } from './PageHeader';
export { Toggle, type ToggleProps } from './Toggle';
export { formatRecordTime } from './time';
