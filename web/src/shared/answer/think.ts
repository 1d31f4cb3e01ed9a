// Hidden reasoning ("think" blocks) of reasoning models must never reach the
// user: the chat clients run every streamed chunk through ThinkStreamFilter
// and strip the final answer with stripThinking. Pure string code; runs on
// whichever page's event loop calls it.

/** Opener/closer pairs, in the order they are applied. */
export const THINK_TAG_PAIRS: ReadonlyArray<readonly [open: string, close: string]> = [
  ['<think>', '</think>'],
  ['<thinking>', '</thinking>'],
];

/** Every tag string a streamed tail may be the beginning of. */
const ALL_TAGS: readonly string[] = THINK_TAG_PAIRS.flatMap(([o, c]) => [o, c]);

const STRIP_PATTERNS: readonly RegExp[] = THINK_TAG_PAIRS.map(
  ([o, c]) => new RegExp(`${escapeRegExp(o)}[\\s\\S]*?${escapeRegExp(c)}`, 'gi'),
);

// Alternation order = list order, so at equal positions the first pair wins.
const OPENERS = new RegExp(THINK_TAG_PAIRS.map(([o]) => escapeRegExp(o)).join('|'), 'gi');
const CLOSERS = new RegExp(THINK_TAG_PAIRS.map(([, c]) => escapeRegExp(c)).join('|'), 'gi');
const LONGEST_CLOSER = Math.max(...THINK_TAG_PAIRS.map(([, c]) => c.length));

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

/**
 * Removes every complete think block (case-insensitive, shortest span), cuts
 * runs of three or more line feeds to two and trims. An opener without its
 * closer is left in place.
 */
export function stripThinking(text: string): string {
  let out = text;
  for (const re of STRIP_PATTERNS) out = out.replace(re, '');
  return out.replace(/\n{3,}/g, '\n\n').trim();
}

function isProperTagPrefix(tail: string): boolean {
  const lower = tail.toLowerCase();
  return ALL_TAGS.some((tag) => tag.length > lower.length && tag.startsWith(lower));
}

/**
 * Incremental think-block filter for one streamed answer: feed every chunk to
 * push() in arrival order, then call flush() once. It holds back only a tail
 * that could still become a tag, and the text of an open think block.
 */
export class ThinkStreamFilter {
  private buf = '';
  private thinking = false;

  /**
   * Text received but not yet released. Inside a think block only the tail
   * that could still begin a closer is kept: the hidden text before it can
   * never be shown, and keeping it would make every chunk cost as much as
   * the whole block so far.
   */
  get buffer(): string {
    return this.buf;
  }

  get inThinking(): boolean {
    return this.thinking;
  }

  /** Returns the part of the stream that may be shown now (possibly ''). */
  push(chunk: string): string {
    if (chunk === '') return '';
    this.buf += chunk;
    let out = '';
    while (this.buf !== '') {
      if (this.thinking) {
        CLOSERS.lastIndex = 0;
        const m = CLOSERS.exec(this.buf);
        if (!m) {
          // A closer may straddle the next chunk boundary: keep what could begin one.
          this.buf = this.buf.slice(-(LONGEST_CLOSER - 1));
          break;
        }
        this.buf = this.buf.slice(m.index + m[0].length);
        this.thinking = false;
        continue;
      }
      OPENERS.lastIndex = 0;
      const m = OPENERS.exec(this.buf);
      if (!m) {
        const lt = this.buf.lastIndexOf('<');
        if (lt >= 0 && isProperTagPrefix(this.buf.slice(lt))) {
          out += this.buf.slice(0, lt);
          this.buf = this.buf.slice(lt);
        } else {
          out += this.buf;
          this.buf = '';
        }
        break;
      }
      out += this.buf.slice(0, m.index);
      this.buf = this.buf.slice(m.index + m[0].length);
      this.thinking = true;
    }
    return out;
  }

  /** Ends the stream: returns the visible text still held back. */
  flush(): string {
    if (this.thinking) {
      // An unterminated reasoning block never shows.
      this.buf = '';
      this.thinking = false;
      return '';
    }
    const rest = stripThinking(this.buf);
    this.buf = '';
    return rest;
  }
}
