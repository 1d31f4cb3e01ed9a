import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppHotkeys } from './hotkeyTypes';
import { installHotkeyKeys, RELEASE_SETTLE_MS } from './hotkeyKeys';

const bind = (vk: number) => ({ vk, ctrl: false, alt: false, shift: false, win: false });
const HOTKEYS: AppHotkeys = { transcribe: bind(119), askAi: bind(120), transform: bind(121) };

type Listener = (e: KeyboardEvent) => void;

function keyTarget() {
  const listeners = new Map<string, Listener>();
  return {
    addEventListener: (type: string, fn: Listener) => void listeners.set(type, fn),
    removeEventListener: (type: string) => void listeners.delete(type),
    send(type: 'keydown' | 'keyup', code: string, repeat = false) {
      const e = {
        type,
        code,
        repeat,
        defaultPrevented: false,
        ctrlKey: false,
        altKey: false,
        shiftKey: false,
        metaKey: false,
        preventDefault() {
          e.defaultPrevented = true;
        },
        stopPropagation: () => undefined,
      };
      listeners.get(type)?.(e as unknown as KeyboardEvent);
      return e.defaultPrevented;
    },
    listening: () => listeners.size,
  };
}

describe('hotkeys pressed in the main window', () => {
  let log: string[];
  let target: ReturnType<typeof keyTarget>;
  let remove: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    log = [];
    target = keyTarget();
    remove = installHotkeyKeys(target as unknown as Window, () => HOTKEYS, {
      transcribe: { press: () => log.push('press'), release: () => log.push('release') },
    });
  });
  afterEach(() => {
    remove();
    vi.useRealTimers();
  });

  it('a press and a release are reported, the release once nothing follows it', () => {
    expect(target.send('keydown', 'F8')).toBe(true);
    target.send('keydown', 'F8', true);
    expect(target.send('keyup', 'F8')).toBe(true);
    expect(log).toEqual(['press']);
    vi.advanceTimersByTime(RELEASE_SETTLE_MS);
    expect(log).toEqual(['press', 'release']);
  });

  it('an auto-repeat release and press not marked as repeats keep the hold going', () => {
    target.send('keydown', 'F8');
    vi.advanceTimersByTime(700);
    target.send('keyup', 'F8');
    target.send('keydown', 'F8');
    vi.advanceTimersByTime(500);
    expect(log).toEqual(['press']);
    target.send('keyup', 'F8');
    vi.advanceTimersByTime(RELEASE_SETTLE_MS);
    expect(log).toEqual(['press', 'release']);
  });

  it('a real second press after a release is its own press (double tap)', () => {
    target.send('keydown', 'F8');
    vi.advanceTimersByTime(150);
    target.send('keyup', 'F8');
    vi.advanceTimersByTime(120);
    target.send('keydown', 'F8');
    expect(log).toEqual(['press', 'release', 'press']);
  });

  it('other keys pass untouched; removing the listeners drops a pending release', () => {
    expect(target.send('keydown', 'KeyA')).toBe(false);
    target.send('keydown', 'F8');
    target.send('keyup', 'F8');
    remove();
    vi.advanceTimersByTime(100);
    expect(log).toEqual(['press']);
    expect(target.listening()).toBe(0);
  });
});
