// The shell's page table: one line per page id, in sidebar order, with its
// sidebar label, its icon in /icons/ and its page component.
import type { ComponentType } from 'react';
import { AnalyticsPage } from '../pages/analytics';
import { DashboardPage } from '../pages/dashboard';
import { DictionaryPage } from '../pages/dictionary';
import { HistoryPage } from '../pages/history';
import { TranscriptsPage } from '../pages/transcripts';
import { TransformsPage } from '../pages/transforms';
import { ModelsPage } from '../pages/models';
import { OnboardingPage } from '../pages/onboarding';
import { SettingsPage } from '../pages/settings';
import type { PageId } from './navigation';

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
  ['models', 'Models', 'api', ModelsPage],
  ['settings', 'Settings', 'settings', SettingsPage],
];

export const OnboardingView: ComponentType = OnboardingPage;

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

/** The keyboard shortcut of the page at `index` in the sidebar: Ctrl+1 … Ctrl+8. */
export function pageShortcut(index: number): { text: string; aria: string } {
  return { text: `Ctrl+${index + 1}`, aria: `Control+${index + 1}` };
}

/** The page a key press opens, if it is one of the page shortcuts. */
export function shortcutPage(e: {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}): PageId | null {
  if (!e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return null;
  const digit = /^(?:Digit|Numpad)([1-8])$/.exec(e.code ?? '')?.[1] ?? /^[1-8]$/.exec(e.key)?.[0];
  return digit ? PAGES[Number(digit) - 1].id : null;
}
