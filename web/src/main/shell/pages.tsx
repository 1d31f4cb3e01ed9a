// The shell's page table: one line per page id, in sidebar order, with its
// sidebar label, its icon in /icons/ and its page component.
import type { ComponentType } from 'react';
import { AnalyticsPage } from '../pages/analytics';
import { DashboardPage } from '../pages/dashboard';
import { DictionaryPage } from '../pages/dictionary';
import { HistoryPage } from '../pages/history';
import { TranscriptsPage } from '../pages/transcripts';
import { TransformsPage } from '../pages/transforms';
import type { PageId } from './navigation';
import { comingSoon, OnboardingPlaceholder } from './Placeholder';

export interface PageEntry {
  id: PageId;
  label: string;
  icon: string;
  Page: ComponentType;
}

type Row = [id: PageId, label: string, icon: string, Page: ComponentType];

const ROWS: Row[] = [
  ['dashboard', 'Dashboard', 'home', DashboardPage],
  ['history', 'Chat History', 'chat_history', HistoryPage],
  ['transcripts', 'Transcripts', 'transcripts', TranscriptsPage],
  ['transforms', 'Transforms', 'writing', TransformsPage],
  ['analytics', 'Analytics', 'research', AnalyticsPage],
  ['dictionary', 'Dictionary', 'dictionary', DictionaryPage],
  ['models', 'Models', 'api', comingSoon('Models')],
  ['settings', 'Settings', 'settings', comingSoon('Settings')],
];

export const OnboardingView: ComponentType = OnboardingPlaceholder;

export const PAGES: readonly PageEntry[] = ROWS.map(([id, label, icon, Page]) => ({
  id,
  label,
  icon: `/icons/${icon}.svg`,
  Page,
}));

// An unknown id shows the Dashboard.
export function pageFor(id: string): PageEntry {
  return PAGES.find((p) => p.id === id) ?? PAGES[0];
}
