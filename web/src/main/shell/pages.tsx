// The shell's page table: one line per page id, in sidebar order.
import type { ComponentType } from 'react';
import type { PageId } from './navigation';
import { comingSoon, OnboardingPlaceholder } from './Placeholder';

export interface PageEntry {
  id: PageId;
  label: string;
  icon: string;
  Page: ComponentType;
}

export const PAGES: readonly PageEntry[] = [
  { id: 'dashboard', label: 'Dashboard', icon: '/icons/home.svg', Page: comingSoon('Dashboard') },
  {
    id: 'history',
    label: 'Chat History',
    icon: '/icons/chat_history.svg',
    Page: comingSoon('Chat History'),
  },
  {
    id: 'transcripts',
    label: 'Transcripts',
    icon: '/icons/transcripts.svg',
    Page: comingSoon('Transcripts'),
  },
  {
    id: 'transforms',
    label: 'Transforms',
    icon: '/icons/writing.svg',
    Page: comingSoon('Transforms'),
  },
  {
    id: 'analytics',
    label: 'Analytics',
    icon: '/icons/research.svg',
    Page: comingSoon('Analytics'),
  },
  {
    id: 'dictionary',
    label: 'Dictionary',
    icon: '/icons/dictionary.svg',
    Page: comingSoon('Dictionary'),
  },
  { id: 'models', label: 'Models', icon: '/icons/api.svg', Page: comingSoon('Models') },
  { id: 'settings', label: 'Settings', icon: '/icons/settings.svg', Page: comingSoon('Settings') },
];

export const OnboardingView: ComponentType = OnboardingPlaceholder;

// An unknown id shows the Dashboard.
export function pageFor(id: string): PageEntry {
  return PAGES.find((p) => p.id === id) ?? PAGES[0];
}
