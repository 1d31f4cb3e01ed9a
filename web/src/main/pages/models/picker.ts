// The OpenRouter model picker's pure parts: the offline list, filtering and
// where the popup goes in the window.
import { type CatalogModel, modelOptions } from '../../engine/providers';

/** The built-in suggestions as catalog entries: not free, price and context unknown. */
export const OFFLINE_MODELS: readonly CatalogModel[] = modelOptions('openrouter', 'chat').map(
  (m) => ({
    id: m.id,
    name: m.label,
    contextLength: 0,
    promptPer1M: NaN,
    completionPer1M: NaN,
    free: false,
    created: 0,
  }),
);

/** Keeps catalog order; the search matches name or id, case-insensitively. */
export function filterModels(
  models: readonly CatalogModel[],
  search: string,
  freeOnly: boolean,
): CatalogModel[] {
  const q = search.trim().toLowerCase();
  return models.filter(
    (m) =>
      (!freeOnly || m.free) &&
      (q === '' || m.name.toLowerCase().includes(q) || m.id.toLowerCase().includes(q)),
  );
}

export const POPUP_ASSUMED_HEIGHT = 330;
const EDGE = 8;

export interface Rect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  upward: boolean;
}

/** Where the popup opens for a button at `button` in a window of the given size. */
export function placePopup(button: Rect, viewport: { width: number; height: number }): Placement {
  const width = Math.max(300, Math.min(button.width, viewport.width - 16));
  const below = viewport.height - button.bottom;
  const upward = below < POPUP_ASSUMED_HEIGHT && button.top > 370;
  let left = Math.min(button.left, viewport.width - EDGE - width);
  left = Math.max(EDGE, left);
  const top = upward
    ? Math.max(EDGE, button.top - 336)
    : Math.min(button.bottom + 6, viewport.height - 120);
  return { left, top, width, upward };
}
