// Where a filter select's floating menu goes, in viewport pixels. Pure.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface MenuPlacement {
  left: number;
  top: number;
  width: number;
  /** The assumed height used for the decision (the menu scrolls beyond 260 px). */
  height: number;
  upwards: boolean;
}

/**
 * Places the menu of a select whose button is at `button`, with `options`
 * entries besides the "all" entry, in a window of the given size.
 */
export function placeMenu(
  button: Rect,
  options: number,
  windowWidth: number,
  windowHeight: number,
): MenuPlacement {
  const width = Math.max(170, Math.min(240, button.width + 40));
  const height = Math.min(320, 44 + 34 * options);
  const bottom = button.top + button.height;
  const roomBelow = windowHeight - bottom;
  const roomAbove = button.top;
  const upwards = roomBelow < height && roomAbove > height + 40;
  // Keep 8 px from both window edges; the left margin wins when both cannot hold.
  const left = Math.max(8, Math.min(button.left, windowWidth - 8 - width));
  const top = upwards
    ? Math.max(8, button.top - height - 6)
    : Math.min(bottom + 6, windowHeight - 100);
  return { left, top, width, height, upwards };
}
