// A compact drop-down select of the filter bar. The menu floats over a
// transparent full-window backdrop, placed by placeMenu() so that it stays in
// the window (upwards near the bottom). It closes without change on a click
// on the backdrop, Escape, a window resize or a scroll outside the menu,
// since a fixed menu would otherwise drift away from its button.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { placeMenu, type MenuPlacement } from '../search';
import './list.css';

export interface SelectOption {
  value: string;
  label: string;
  icon?: string;
}

export interface FilterSelectProps {
  value: string;
  /** The label of the "all" entry, whose value is "all". */
  allLabel: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  /** Tooltip and accessible name. */
  label: string;
}

function OptionIcon({ icon }: { icon?: string }) {
  if (!icon) return null;
  return (
    <img
      className="select-icon"
      src={icon}
      alt=""
      onError={(e) => {
        e.currentTarget.style.visibility = 'hidden';
      }}
    />
  );
}

export function FilterSelect({ value, allLabel, options, onChange, label }: FilterSelectProps) {
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const open = placement !== null;
  const chosen = options.find((o) => o.value === value);

  const close = () => setPlacement(null);

  const toggle = () => {
    if (open) return close();
    const r = buttonRef.current!.getBoundingClientRect();
    setPlacement(
      placeMenu(
        { left: r.left, top: r.top, width: r.width, height: r.height },
        options.length,
        window.innerWidth,
        window.innerHeight,
      ),
    );
  };

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        // The menu takes this Escape: an open dialog behind it stays.
        e.stopPropagation();
        setPlacement(null);
      }
    };
    const onScroll = (e: Event) => {
      if (e.target instanceof Node && menuRef.current?.contains(e.target)) return;
      setPlacement(null);
    };
    const onResize = () => setPlacement(null);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [open]);

  // Focus the chosen entry so the keyboard can walk the menu at once.
  useLayoutEffect(() => {
    if (!open) return;
    menuRef.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.focus();
  }, [open]);

  const choose = (v: string) => {
    onChange(v);
    close();
    buttonRef.current?.focus();
  };

  const entries: SelectOption[] = [{ value: 'all', label: allLabel }, ...options];

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className={open ? 'select-button open' : 'select-button'}
        title={label}
        aria-label={`${label}: ${chosen?.label ?? allLabel}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={toggle}
      >
        <OptionIcon icon={chosen?.icon} />
        <span className="select-label">{chosen?.label ?? allLabel}</span>
        <span className="select-caret" aria-hidden="true">
          {open ? '▴' : '▾'}
        </span>
      </button>
      {open &&
        createPortal(
          <div className="select-backdrop" onMouseDown={close}>
            <div
              ref={menuRef}
              className="select-menu"
              role="listbox"
              aria-label={label}
              style={{ left: placement.left, top: placement.top, width: placement.width }}
              onMouseDown={(e) => e.stopPropagation()}
            >
              {entries.map((o) => {
                const selected = o.value === value;
                return (
                  <button
                    key={o.value}
                    type="button"
                    role="option"
                    aria-selected={selected}
                    className={selected ? 'select-option chosen' : 'select-option'}
                    title={o.label}
                    onClick={() => choose(o.value)}
                  >
                    <OptionIcon icon={o.icon} />
                    <span className="select-option-label">{o.label}</span>
                    {selected && (
                      <span className="select-check" aria-hidden="true">
                        ✓
                      </span>
                    )}
                  </button>
                );
              })}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
