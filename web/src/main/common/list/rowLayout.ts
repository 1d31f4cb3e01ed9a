// Where the rows of a windowed list lie, and which of them a viewport shows.
// A list is a count and a way to get the key of row i: nothing is done per
// row of the whole list, so a search that lists 70,000 matches costs what one
// of seventy does. Rows are measured once rendered and assumed to have an
// estimated height until then; measured heights are also kept per record
// key, and a row that comes into view in a new order of the list (a query
// reorders it) takes its key's height before it is rendered. Pure; the
// component feeds it the measurements from the DOM.

/** The rows to render, [start, end), and the space of the rows left out above and below. */
export interface RowWindow {
  start: number;
  end: number;
  top: number;
  bottom: number;
}

/** Rounds of adopting known heights for the rows of a window before it is taken as it is. */
const ADOPT_ROUNDS = 8;

export class RowLayout {
  /** Measured slot heights by record key, across lists. */
  private readonly known = new Map<string, number>();
  private rows = 0;
  private keyAt: (index: number) => string = () => '';
  /** Slot heights of the current list's rows that have one other than the estimate assumed, by index. */
  private readonly heights = new Map<number, number>();
  /** Rows of the current list whose key has been looked up in `known`. */
  private readonly looked = new Set<number>();
  /** The indices of `heights`, ascending, and excess[j]: the sum of their heights less the estimate before the j-th. */
  private indices = new Int32Array(0);
  private excess = new Float64Array(1);
  private stale = false;

  /** `estimate`: the slot height (row and gap) assumed for a row not measured yet. */
  constructor(private readonly estimate: number) {}

  get count(): number {
    return this.rows;
  }

  /** A new list of `count` rows; `keyAt` is only asked for rows measured or in a window. */
  setRows(count: number, keyAt: (index: number) => string): void {
    this.rows = count;
    this.keyAt = keyAt;
    this.heights.clear();
    this.looked.clear();
    this.stale = true;
  }

  private slot(index: number): number {
    return this.heights.get(index) ?? this.estimate;
  }

  /** Records the measured slot height of the row at `index`; true when it changed. */
  measure(index: number, key: string, height: number): boolean {
    if (!(height > 0) || index >= this.rows || this.keyAt(index) !== key) return false;
    this.looked.add(index);
    if (this.slot(index) === height) return false;
    this.known.set(key, height);
    this.heights.set(index, height);
    this.stale = true;
    return true;
  }

  private table(): void {
    if (!this.stale) return;
    const indices = Int32Array.from(this.heights.keys()).sort();
    const excess = new Float64Array(indices.length + 1);
    for (let j = 0; j < indices.length; j++)
      excess[j + 1] = excess[j] + this.heights.get(indices[j])! - this.estimate;
    this.indices = indices;
    this.excess = excess;
    this.stale = false;
  }

  /** The top of row `index` (the list's height for index = count), in list coordinates. */
  private offset(index: number): number {
    const indices = this.indices;
    let lo = 0;
    let hi = indices.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (indices[mid] < index) lo = mid + 1;
      else hi = mid;
    }
    return index * this.estimate + this.excess[lo];
  }

  private span(from: number, to: number): RowWindow {
    this.table();
    const n = this.rows;
    // start: the first row whose bottom lies below `from`.
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.offset(mid + 1) > from) hi = mid;
      else lo = mid + 1;
    }
    const start = lo;
    // end: the first row at or after start whose top lies at or below `to`.
    hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.offset(mid) >= to) hi = mid;
      else lo = mid + 1;
    }
    const end = Math.max(start, lo);
    const top = this.offset(start);
    return { start, end, top, bottom: this.offset(n) - this.offset(end) };
  }

  /** The rows that overlap the span [from, to) in list coordinates (pixels from the list's top). */
  window(from: number, to: number): RowWindow {
    let w = this.span(from, to);
    for (let round = 0; round < ADOPT_ROUNDS; round++) {
      let adopted = false;
      for (let i = w.start; i < w.end; i++) {
        if (this.looked.has(i)) continue;
        this.looked.add(i);
        const height = this.known.get(this.keyAt(i));
        if (height === undefined || height === this.slot(i)) continue;
        this.heights.set(i, height);
        this.stale = true;
        adopted = true;
      }
      if (!adopted) break;
      w = this.span(from, to);
    }
    return w;
  }
}

export function sameWindow(a: RowWindow, b: RowWindow): boolean {
  return a.start === b.start && a.end === b.end && a.top === b.top && a.bottom === b.bottom;
}
