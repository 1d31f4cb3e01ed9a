import { useLayoutEffect, useRef, type MouseEvent } from 'react';
import { CheckIcon, CrossIcon } from './icons';
import type { PillStore, PillView } from './store';
import { Wave } from './Wave';

// The capsule: Cancel, the centre group (badge, wave, spinner) and Confirm.
// Its look follows data-state in pill.css; the store flips that attribute
// directly on a state change so the size transition is not held up by React.
// For assistive technology it is a group named "Recording" around the two
// hands-free buttons (a button around buttons would hide them).
export function Capsule({ store, view }: { store: PillStore; view: PillView }) {
  const capsule = useRef<HTMLDivElement>(null);
  useLayoutEffect(
    () =>
      store.onLook((state) => {
        if (capsule.current) capsule.current.dataset.state = state;
      }),
    [store],
  );

  const handsfree = view.state === 'handsfree';
  const badge = view.state !== 'idle' ? view.badge : null;
  const press = (act: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    act();
  };

  return (
    <div
      ref={capsule}
      className="pill-capsule"
      data-state={view.state}
      role="group"
      aria-label="Recording"
    >
      <button
        type="button"
        className="pill-btn pill-cancel"
        aria-label="Cancel"
        tabIndex={handsfree ? 0 : -1}
        onClick={press(() => store.cancel())}
      >
        <CrossIcon />
      </button>
      <div className="pill-group">
        {badge && (
          <img
            key={badge.icon}
            className="pill-badge"
            src={badge.icon}
            alt=""
            title={badge.label}
            draggable={false}
          />
        )}
        <Wave store={store} />
        <div className="pill-spinner" aria-hidden="true" />
      </div>
      <button
        type="button"
        className="pill-btn pill-confirm"
        aria-label="Confirm"
        tabIndex={handsfree ? 0 : -1}
        onClick={press(() => store.confirm())}
      >
        <CheckIcon />
      </button>
    </div>
  );
}
