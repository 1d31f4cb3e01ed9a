import { useSyncExternalStore } from 'react';
import { Capsule } from './Capsule';
import type { DisplayState, PillStore } from './store';
import { Toast } from './Toast';

// What a screen reader announces when the display state changes; nothing
// before the first session, so the pill says nothing at load.
export const STATE_ANNOUNCEMENTS: Record<DisplayState, string> = {
  idle: 'Idle',
  recording: 'Recording',
  handsfree: 'Recording hands-free: Confirm to finish, Cancel to discard',
  processing: 'Processing',
};

export function PillApp({ store }: { store: PillStore }) {
  const view = useSyncExternalStore(store.subscribe, store.getView);
  const announced = useSyncExternalStore(store.subscribe, store.hasLeftIdle);
  return (
    <main>
      <h1 className="visually-hidden">Corvane Recording Pill</h1>
      <Capsule store={store} view={view} />
      <div className="visually-hidden" aria-live="polite" data-testid="pill-state-announcement">
        {announced ? STATE_ANNOUNCEMENTS[view.state] : ''}
      </div>
      <Toast toast={view.toast} fit={store.fitToast} />
    </main>
  );
}
