// The difference between two versions of a stored list, so that a save of a
// list of thousands of records sends only the stretch that changed.

/** The stretch where `next` differs from `prev`, records compared by identity. */
export function listChange(
  prev: readonly unknown[],
  next: readonly unknown[],
): { start: number; deleteCount: number; items: unknown[] } {
  const max = Math.min(prev.length, next.length);
  let head = 0;
  while (head < max && prev[head] === next[head]) head++;
  let tail = 0;
  while (tail < max - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  return {
    start: head,
    deleteCount: prev.length - head - tail,
    items: next.slice(head, next.length - tail),
  };
}
