// The searchable OpenRouter model picker of one assignment. All pickers share
// the page's catalog and the Free switch; the search text lives only while
// the popup is open.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { WindowedList } from '../../common/list';
import type { CatalogCache, CatalogModel } from '../../engine/providers';
import { formatAge, formatContext, formatPrice } from '../../engine/text';
import { filterModels, OFFLINE_MODELS, placePopup, type Placement } from './picker';

const ROW_HEIGHT_ESTIMATE = 44;

export interface ModelPickerProps {
  value: string;
  onChange(id: string): void;
  catalog: CatalogCache | null;
  loading: boolean;
  onRefresh(): void;
  freeOnly: boolean;
  onFreeOnly(on: boolean): void;
}

export function ModelPicker(props: ModelPickerProps) {
  const { value, catalog } = props;
  const [placement, setPlacement] = useState<Placement | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const models = catalog?.models ?? OFFLINE_MODELS;
  const chosen = models.find((m) => m.id === value);
  const typed = value.trim();

  const open = () => {
    const r = buttonRef.current!.getBoundingClientRect();
    setPlacement(placePopup(r, { width: window.innerWidth, height: window.innerHeight }));
  };
  const close = useCallback(() => setPlacement(null), []);

  return (
    <div className="picker">
      <button
        ref={buttonRef}
        type="button"
        className="picker-button"
        title={chosen ? chosen.id : 'Choose an OpenRouter model'}
        aria-expanded={placement !== null}
        onClick={() => (placement ? close() : open())}
      >
        <span className="picker-chosen">{chosen ? chosen.name : typed || 'Select model…'}</span>
        {chosen?.free && <span className="tag-free">FREE</span>}
        <span className="picker-caret">{placement ? '▴' : '▾'}</span>
      </button>
      {typed !== '' && !chosen && (
        <div className="warn-line">Not in the current list — still works if the API serves it.</div>
      )}
      {placement && (
        <PickerPopup
          {...props}
          models={models}
          offline={!catalog}
          placement={placement}
          onClose={close}
        />
      )}
    </div>
  );
}

interface PopupProps extends ModelPickerProps {
  models: readonly CatalogModel[];
  offline: boolean;
  placement: Placement;
  onClose(): void;
}

function PickerPopup(props: PopupProps) {
  const { models, offline, placement, catalog, loading, freeOnly, onClose } = props;
  const [search, setSearch] = useState('');
  const popupRef = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => filterModels(models, search, freeOnly), [models, search, freeOnly]);
  // The age shown is the one at opening time.
  const [now] = useState(() => Date.now());
  const age = catalog?.updatedAt ? formatAge(catalog.updatedAt, now) : 'just now';

  // Escape, a resize, or a scroll outside the popup closes it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      }
    };
    const onScroll = (e: Event) => {
      if (popupRef.current?.contains(e.target as Node)) return;
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onClose);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [onClose]);

  return (
    <>
      <div
        className="picker-backdrop"
        data-testid="picker-backdrop"
        // Lies over the whole window, the picker's button included, so a
        // second click on the button lands here and closes too.
        onClick={onClose}
      />
      <div
        ref={popupRef}
        className={`picker-popup${placement.upward ? ' upward' : ''}`}
        role="dialog"
        aria-label="OpenRouter models"
        style={{ left: placement.left, top: placement.top, width: placement.width }}
      >
        <div className="picker-tools">
          <input
            className="picker-search"
            autoFocus
            placeholder="Search 400+ models…"
            aria-label="Search models"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <button
            type="button"
            className={`picker-free${freeOnly ? ' on' : ''}`}
            title="Show free models only"
            aria-pressed={freeOnly}
            onClick={() => props.onFreeOnly(!freeOnly)}
          >
            Free
          </button>
          <button
            type="button"
            className="picker-refresh"
            disabled={loading}
            title={catalog?.updatedAt ? `Updated ${age} — refresh` : 'Fetch model list'}
            onClick={props.onRefresh}
          >
            {loading ? '…' : '↻'}
          </button>
        </div>
        <div className="picker-meta">
          {offline
            ? 'Offline list — connect to refresh.'
            : `${shown.length} of ${models.length} · ${age}`}
        </div>
        <div className="picker-rows" role="listbox" aria-label="Models">
          {shown.length === 0 && <div className="picker-empty">No models match.</div>}
          {/* Only the rows near the view are in the document: a keystroke
              over 400 models re-renders a few dozen rows, not all of them. */}
          <WindowedList
            inListbox
            items={shown}
            keyOf={(m) => m.id}
            estimate={ROW_HEIGHT_ESTIMATE}
            gap={0}
            renderItem={(m) => (
              <PickerRow
                model={m}
                selected={m.id === props.value}
                onPick={() => {
                  props.onChange(m.id);
                  onClose();
                }}
              />
            )}
          />
        </div>
      </div>
    </>
  );
}

function PickerRow({
  model,
  selected,
  onPick,
}: {
  model: CatalogModel;
  selected: boolean;
  onPick(): void;
}) {
  const context = formatContext(model.contextLength);
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={-1}
      className={`picker-row${selected ? ' selected' : ''}`}
      title={model.id}
      onClick={onPick}
    >
      <div className="picker-row-text">
        <div className="picker-row-name">{model.name}</div>
        <div className="picker-row-id">{model.id}</div>
      </div>
      <div className="picker-row-meta">
        {model.free ? (
          <span className="tag-free">FREE</span>
        ) : (
          Number.isFinite(model.promptPer1M) && <span>{formatPrice(model.promptPer1M)}</span>
        )}
        {context && <span>{context}</span>}
      </div>
    </div>
  );
}
