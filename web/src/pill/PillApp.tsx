import { useSyncExternalStore } from 'react';
import { Capsule } from './Capsule';
import type { PillStore } from './store';
import { Toast } from './Toast';

export function PillApp({ store }: { store: PillStore }) {
  const view = useSyncExternalStore(store.subscribe, store.getView);
  return (
    <>
      <Capsule store={store} view={view} />
      <Toast toast={view.toast} fit={store.fitToast} />
    </>
  );
}
