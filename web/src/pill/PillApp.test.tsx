// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createPill } from './connect';
import { PillApp } from './PillApp';
import { hostRefusal } from '../shared/testing/hostChecks';

let calls: [string, unknown][];
let listeners: Map<string, (p: unknown) => void>;
// What the host would have refused of the pill's calls: fails the test.
let refused: string[];

function installBridge() {
  calls = [];
  listeners = new Map();
  refused = [];
  (globalThis as Record<string, unknown>).__corvane = {
    invoke: async (command: string, args?: unknown) => {
      calls.push([command, args]);
      const refusal = hostRefusal(command, 'pill', JSON.parse(JSON.stringify(args ?? {})));
      if (refusal !== null) {
        refused.push(refusal);
        throw refusal;
      }
      if (command === 'emit') throw new Error('no window');
      return null;
    },
    listen: async (event: string, cb: (p: unknown) => void) => {
      listeners.set(event, cb);
      return () => undefined;
    },
  };
}

function mount() {
  const store = createPill();
  render(<PillApp store={store} />);
  return store;
}

const fire = (event: string, payload: unknown) =>
  act(() => {
    listeners.get(event)!(payload);
  });
const capsule = () => screen.getByRole('button', { name: 'Recording' });
const clickThrough = () =>
  calls
    .filter(([c]) => c === 'window_set_ignore_cursor_events')
    .map(([, a]) => (a as { ignore: boolean }).ignore);
// The buttons' events; the page's own "pill-ready" at load is not one of them.
const emitted = () =>
  calls
    .filter(([c, a]) => c === 'emit' && (a as { event: string }).event !== 'pill-ready')
    .map(([, a]) => a);
const badge = () => capsule().querySelector('img');

beforeEach(() => {
  installBridge();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (globalThis as Record<string, unknown>).__corvane;
  expect(refused).toEqual([]);
});

describe('pill states', () => {
  it('starts idle and click-through, listening for its three events', () => {
    mount();
    expect(capsule().dataset.state).toBe('idle');
    expect(clickThrough()).toEqual([true]);
    expect([...listeners.keys()].sort()).toEqual(['pill-context', 'pill-state', 'show-toast']);
  });

  it('follows pill-state, ignoring unknown names and repeats', async () => {
    mount();
    const steps: [unknown, string, boolean[]][] = [
      [{ state: 'recording' }, 'recording', [true, true]],
      [{ state: 'recording' }, 'recording', [true, true]],
      [{ state: 'paused' }, 'recording', [true, true]],
      [{ state: 7 }, 'recording', [true, true]],
      [{ state: 'handsfree' }, 'handsfree', [true, true, false]],
      [{ state: 'processing' }, 'processing', [true, true, false, true]],
      [{}, 'idle', [true, true, false, true, true]],
      [{ state: '' }, 'idle', [true, true, false, true, true]],
    ];
    for (const [payload, state, flags] of steps) {
      await fire('pill-state', payload);
      expect([capsule().dataset.state, clickThrough()]).toEqual([state, flags]);
    }
  });

  it('switches the capsule look before React re-renders', async () => {
    const store = mount();
    let seen: string | undefined;
    act(() => {
      store.applyPillState({ state: 'handsfree' });
      seen = capsule().dataset.state;
    });
    expect(seen).toBe('handsfree');
  });

  it('offers the buttons to the keyboard only in hands-free', async () => {
    mount();
    const tabIndexes = () =>
      ['Cancel', 'Confirm'].map((name) => screen.getByRole('button', { name }).tabIndex);
    await fire('pill-state', { state: 'recording' });
    expect(tabIndexes()).toEqual([-1, -1]);
    await fire('pill-state', { state: 'handsfree' });
    expect(tabIndexes()).toEqual([0, 0]);
  });
});

describe('application badge', () => {
  it('is held while idle, shown with the next state and cleared by idle', async () => {
    mount();
    await fire('pill-context', { appId: 'slack', icon: '/app-icons/slack.svg', label: 'Slack' });
    expect(badge()).toBeNull();
    await fire('pill-state', { state: 'recording' });
    expect([badge()?.getAttribute('src'), badge()?.title]).toEqual([
      '/app-icons/slack.svg',
      'Slack',
    ]);
    await fire('pill-state', { state: 'idle' });
    await fire('pill-state', { state: 'recording' });
    expect(badge()).toBeNull();
  });

  it('is cleared by a second idle even when already idle', async () => {
    mount();
    await fire('pill-context', { appId: 'code', icon: '/app-icons/code.svg', label: 'Code' });
    await fire('pill-state', { state: 'idle' });
    await fire('pill-state', { state: 'processing' });
    expect(badge()).toBeNull();
  });

  it.each([
    [{ appId: 'word', icon: '/app-icons/word.svg', label: null }, 'word'],
    [{ appId: 'word', icon: '/app-icons/word.svg' }, 'word'],
    [{ appId: 'word', icon: '' }, null],
    [{ appId: null, icon: '/app-icons/word.svg', label: 'Word' }, null],
  ])('context %j gives tooltip %s', async (payload, tooltip) => {
    mount();
    await fire('pill-state', { state: 'recording' });
    await fire('pill-context', { appId: 'x', icon: '/app-icons/x.svg', label: 'X' });
    await fire('pill-context', payload);
    expect(badge()?.title ?? null).toBe(tooltip);
  });
});

describe('hands-free buttons', () => {
  it.each([
    ['Cancel', 'idle', 'pill-cancel'],
    ['Confirm', 'processing', 'pill-confirm'],
  ])('%s turns the pill %s at once and sends %s', async (name, state, event) => {
    mount();
    await fire('pill-state', { state: 'handsfree' });
    const passedOn = vi.fn();
    document.body.addEventListener('click', passedOn);
    fireEvent.click(screen.getByRole('button', { name }));
    expect(capsule().dataset.state).toBe(state);
    expect(emitted()).toEqual([{ event, payload: {} }]);
    expect(passedOn).not.toHaveBeenCalled();
    document.body.removeEventListener('click', passedOn);
    await act(async () => undefined); // the failed send is swallowed
  });

  it('do nothing outside hands-free', async () => {
    mount();
    await fire('pill-state', { state: 'recording' });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(capsule().dataset.state).toBe('recording');
    expect(emitted()).toEqual([]);
  });
});

describe('toasts', () => {
  it('a second toast replaces the first, replays its entry and lasts 2.4 s', async () => {
    vi.useFakeTimers();
    mount();
    await fire('show-toast', { message: 'Select some text first' });
    const first = screen.getByRole('status');
    expect(first.dataset.status).toBe('normal');
    await act(() => vi.advanceTimersByTime(1000));
    await fire('show-toast', { message: 'Copied', status: 'info' });
    const second = screen.getByRole('status');
    expect(second).not.toBe(first);
    expect(second.textContent).toBe('Copied');
    await act(() => vi.advanceTimersByTime(2399));
    expect(screen.getByRole('status')).toBe(second);
    await act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('an error toast has the error look and lasts 3.2 s, in any state', async () => {
    vi.useFakeTimers();
    mount();
    await fire('pill-state', { state: 'processing' });
    await fire('show-toast', { message: 'Transcription failed', status: 'error' });
    expect(screen.getByRole('status').dataset.status).toBe('error');
    await act(() => vi.advanceTimersByTime(3199));
    expect(screen.getByRole('status').textContent).toBe('Transcription failed');
    await act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('the window grows to hold a long toast whole and goes back to 180 x 112 after it', async () => {
    vi.useFakeTimers();
    // jsdom lays nothing out: the text's natural width comes from its length.
    vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.textContent!.length * 7;
    });
    mount();
    const sizes = () => calls.filter(([c]) => c === 'window_set_size').map(([, a]) => a);
    await fire('show-toast', { message: 'Copied' }); // 42 px: fits the pill as it is
    expect(sizes()).toEqual([]);
    await fire('show-toast', { message: 'x'.repeat(60), status: 'error' });
    await fire('show-toast', { message: 'y'.repeat(60), status: 'error' }); // same width: no call
    expect(sizes()).toEqual([{ width: 440, height: 112 }]);
    await act(() => vi.advanceTimersByTime(3200));
    expect(sizes()).toEqual([
      { width: 440, height: 112 },
      { width: 180, height: 112 },
    ]);
  });
});

it('runs without the host bridge', () => {
  delete (globalThis as Record<string, unknown>).__corvane;
  expect(() => mount()).not.toThrow();
  expect(capsule().dataset.state).toBe('idle');
});
