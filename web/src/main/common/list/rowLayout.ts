// Where the rows of a windowed list lie, and which of them a viewport shows.
// Rows are measured once rendered and assumed to have an estimated height
// until then; measured heights are kept per record key, so a row keeps its
// height when the query reorders the list. Pure; the component feeds it the
// measurements from the DOM.

/** The rows to render, [start, end), and the space of the rows left out above and below. */
export interface RowWindow {
  start: number;
  end: number;
  top: number;
  bottom: number;
}

export class RowLayout {
  private readonly known = new Map<string, number>();
  private keys: readonly string[] = [];
  private slots = new Float64Array(0);
  private offsets = new Float64Array(1);
  private stale = false;

  /** `estimate`: the slot height (row and gap) assumed for a row not measured yet. */
  constructor(private readonly estimate: number) {}

  get count(): number {
    return this.keys.length;
  }

  setKeys(keys: readonly string[]): void {
    this.keys = keys;
    this.slots = new Float64Array(keys.length).fill(this.estimate);
    // A list just opened has measured nothing yet: no look-ups for its rows.
    if (this.known.size > 0)
      for (let i = 0; i < keys.length; i++) {
        const height = this.known.get(keys[i]);
        if (height !== undefined) this.slots[i] = height;
      }
    this.stale = true;
  }

  /** Records the measured slot height of the row at `index`; true when it changed. */
  measure(index: number, key: string, height: number): boolean {
    if (!(height > 0) || this.keys[index] !== key || this.slots[index] === height) return false;
    this.known.set(key, height);
    this.slots[index] = height;
    this.stale = true;
    return true;
  }

  private offsetTable(): Float64Array {
    if (this.stale || this.offsets.length !== this.slots.length + 1) {
      const n = this.slots.length;
      const o = new Float64Array(n + 1);
      for (let i = 0; i < n; i++) o[i + 1] = o[i] + this.slots[i];
      this.offsets = o;
      this.stale = false;
    }
    return this.offsets;
  }

  /** The rows that overlap the span [from, to) in list coordinates (pixels from the list's top). */
  window(from: number, to: number): RowWindow {
    const o = this.offsetTable();
    const n = this.slots.length;
    // start: the first row whose bottom lies below `from`.
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (o[mid + 1] > from) hi = mid;
      else lo = mid + 1;
    }
    const start = lo;
    // end: the first row at or after start whose top lies at or below `to`.
    hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (o[mid] >= to) hi = mid;
      else lo = mid + 1;
    }
    const end = Math.max(start, lo);
    return { start, end, top: o[start], bottom: o[n] - o[end] };
  }
}

export function sameWindow(a: RowWindow, b: RowWindow): boolean {
  return a.start === b.start && a.end === b.end && a.top === b.top && a.bottom === b.bottom;
}
