// Page ids of the main window and the "navigate" event with which the host
// (the tray menu) opens one of them. Runs on the page's event loop.
import { listen } from '../../shared/host';
import { usePageState } from '../data/pageState';

export const PAGE_IDS = [
  'dashboard',
  'history',
  'transcripts',
  'transforms',
  'analytics',
  'dictionary',
  'models',
  'settings',
] as const;

export type PageId = (typeof PAGE_IDS)[number];

export function isPageId(value: unknown): value is PageId {
  return typeof value === 'string' && (PAGE_IDS as readonly string[]).includes(value);
}

// Anything but one of the eight ids is ignored. Works in every phase: during
// the onboarding the id is kept and the shell opens on it afterwards.
export function installNavigateListener(): () => void {
  const pending = listen('navigate', (id) => {
    if (isPageId(id)) usePageState.getState().setCurrentPage(id);
  });
  return () => {
    void pending.then((stop) => stop()).catch(() => undefined);
  };
}
