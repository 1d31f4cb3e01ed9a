// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../shared/testing/fakeHost';
import { connectOverlay, type Overlay } from './connect';
import { OverlayApp } from './OverlayApp';
import type { SessionSummary } from './store';

let fake: FakeHost;
let overlay: Overlay;

beforeEach(() => {
  fake = installFakeHost('overlay');
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  overlay?.stop();
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function mount(free = false) {
  fake.handlers.set('is_overlay_free', () => free);
  overlay = connectOverlay();
  render(<OverlayApp overlay={overlay} />);
  await act(async () => undefined);
  return overlay;
}

const fire = (event: string, payload: unknown = null) =>
  act(() => {
    fake.fire(event, payload);
  });
// Events the page sent to every window, in order.
const sent = () =>
  fake
    .callsOf('emit')
    .map((c) => (c.args.payload === null ? c.args.event : [c.args.event, c.args.payload]));
const shown = () =>
  [...document.querySelectorAll('.overlay-msg')].map((m) => [
    m.querySelector('.overlay-msg-label')!.textContent,
    m.querySelector('.overlay-msg-text')!.textContent,
  ]);
const key = (type: 'keyDown' | 'keyUp', code: string, init: object = {}) =>
  act(() => {
    fireEvent[type](window, { code, key: code === 'Escape' ? 'Escape' : code, ...init });
  });
const summary = (over: Partial<SessionSummary> = {}): SessionSummary => ({
  id: 's1',
  timestamp: Date.UTC(2026, 2, 1, 9, 5),
  model: 'openai/gpt-oss-120b',
  title: 'What is a monad',
  preview: 'A monad is…',
  turns: 1,
  ...over,
});

describe('the conversation', () => {
  it('asks for the sessions and the free flag at load, and starts empty', async () => {
    await mount();
    expect(sent()).toEqual(['overlay-request-sessions']);
    expect(fake.callsOf('is_overlay_free')).toHaveLength(1);
    expect(screen.getByText('Hold F9 and ask. Turn on Chat for multi-turn memory.')).toBeTruthy();
    await fire('sync-chat', { continuous: true, messages: [] });
    expect(
      screen.getByText('Continuous chat is on. Hold F9 and ask — context carries over.'),
    ).toBeTruthy();
  });

  it('a token after a question starts the answer, the next extends it; reasoning never shows', async () => {
    await mount();
    await fire('append-token', 'lone');
    expect(shown()).toEqual([['AI', 'lone']]);
    await fire('sync-chat', { continuous: false, messages: [{ role: 'user', content: 'why?' }] });
    expect(shown()).toEqual([['You', 'why?']]);
    await fire('append-token', '<think>hidden</think>Because');
    await fire('append-token', ' **it** is.');
    expect(shown()).toEqual([
      ['You', 'why?'],
      ['AI', 'Because it is.'],
    ]);
    expect(document.querySelector('strong')?.textContent).toBe('it');
  });

  it('shows "Thinking…" for an empty answer only while streaming', async () => {
    await mount();
    await fire('sync-chat', {
      continuous: false,
      messages: [
        { role: 'user', content: 'q' },
        { role: 'assistant', content: '' },
      ],
    });
    expect(screen.queryByText('Thinking…')).toBeTruthy();
    await fire('stream-end');
    expect(screen.queryByText('Thinking…')).toBeNull();
  });
});

describe('closing the panel', () => {
  const conversation = (continuous: boolean) =>
    fire('sync-chat', {
      continuous,
      messages: [
        { role: 'user', content: 'q' },
        { role: 'assistant', content: 'a' },
      ],
    });

  it.each([
    ['continuous on: cleared, new chat, hidden', true, ['f9-new-chat'], []],
    [
      'continuous off: hidden, the conversation kept',
      false,
      [],
      [
        ['You', 'q'],
        ['AI', 'a'],
      ],
    ],
  ])('Escape with %s', async (_, continuous, events, left) => {
    await mount();
    await conversation(continuous);
    fake.calls.length = 0;
    await key('keyDown', 'Escape');
    expect(sent()).toEqual(events);
    expect(fake.callsOf('hide_overlay')).toHaveLength(1);
    expect(shown()).toEqual(left);
  });

  it('Escape in the history view sends new chat whatever continuous says and returns to the chat', async () => {
    await mount();
    await conversation(false);
    fireEvent.click(screen.getByRole('button', { name: 'Toggle session history' }));
    expect(screen.getByText('History')).toBeTruthy();
    expect(sent().at(-1)).toBe('overlay-request-sessions');
    await key('keyDown', 'Escape');
    expect(sent().at(-1)).toBe('f9-new-chat');
    expect(fake.callsOf('hide_overlay')).toHaveLength(1);
    expect(screen.queryByText('History')).toBeNull();
    expect(shown()).toHaveLength(2);
  });

  it('the Esc button closes like the key', async () => {
    await mount();
    await conversation(true);
    fireEvent.click(screen.getByRole('button', { name: 'Esc' }));
    expect(sent().at(-1)).toBe('f9-new-chat');
    expect(fake.callsOf('hide_overlay')).toHaveLength(1);
  });
});

describe('keys', () => {
  it('Ctrl+C copies the selection, else the last answer without reasoning, else leaves the key alone', async () => {
    await mount();
    const ctrlC = () => {
      const event = new KeyboardEvent('keydown', { code: 'KeyC', ctrlKey: true, cancelable: true });
      act(() => void window.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(ctrlC()).toBe(false);
    expect(fake.callsOf('clipboard_write_text')).toEqual([]);

    await fire('sync-chat', {
      continuous: false,
      messages: [
        { role: 'user', content: 'q' },
        { role: 'assistant', content: '<think>plan</think>The answer' },
      ],
    });
    expect(ctrlC()).toBe(true);
    const question = document.querySelector('.overlay-question')!;
    window.getSelection()!.selectAllChildren(question);
    expect(ctrlC()).toBe(true);
    await act(async () => undefined);
    expect(fake.callsOf('clipboard_write_text').map((c) => c.args.text)).toEqual([
      'The answer',
      'q',
    ]);
  });

  it('falls back to the web view clipboard when the host cannot write', async () => {
    await mount();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    fake.failures.set('clipboard_write_text', 'no clipboard');
    await fire('append-token', 'copied');
    await key('keyDown', 'KeyC', { ctrlKey: true });
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledWith('copied'));
  });

  it('the askAi key held closes the history and sends one f9-start; its release sends f9-stop', async () => {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Toggle session history' }));
    fake.calls.length = 0;
    await key('keyDown', 'F9');
    await key('keyDown', 'F9', { repeat: true });
    expect(sent()).toEqual(['f9-start']);
    expect(screen.queryByText('History')).toBeNull();
    await key('keyUp', 'F9');
    await vi.waitFor(() => expect(sent()).toEqual(['f9-start', 'f9-stop']));
  });

  it('forwards the other two bindings as their own events, rebinding included', async () => {
    await mount();
    await fire('hotkeys-changed', {
      transcribe: { vk: 119, ctrl: false, alt: false, shift: false, win: false, scanCode: null },
      askAi: { vk: 120, ctrl: false, alt: false, shift: false, win: false, scanCode: null },
      transform: { vk: 75, ctrl: true, alt: false, shift: false, win: false, scanCode: null },
    });
    fake.calls.length = 0;
    await key('keyDown', 'F8');
    await key('keyDown', 'KeyK', { ctrlKey: true });
    await key('keyDown', 'F10');
    expect(sent()).toEqual(['f8-start', 'transform-start']);
  });

  it('a mouse press anywhere asks for the keyboard focus', async () => {
    await mount();
    fireEvent.mouseDown(screen.getByText('Hold F9 and ask. Turn on Chat for multi-turn memory.'));
    expect(fake.callsOf('window_set_focus')).toHaveLength(1);
  });
});

describe('header and history', () => {
  it('the Chat button flips continuous at once and tells the main page', async () => {
    await mount();
    const chat = screen.getByRole('button', { name: 'Chat off' });
    fireEvent.click(chat);
    expect(chat.textContent).toBe('Chat on');
    fireEvent.click(chat);
    expect(sent().slice(-2)).toEqual([
      ['f9-continuous-changed', true],
      ['f9-continuous-changed', false],
    ]);
  });

  it('lists the sessions with their tags and cuts; a click reopens one', async () => {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Toggle session history' }));
    expect(screen.getByText('No chats yet. Hold F9 and ask.')).toBeTruthy();
    const long = 'x'.repeat(65);
    await fire('overlay-sessions', [
      summary(),
      summary({ id: 's2', model: 'gpt-4o-mini', title: long, preview: 'p'.repeat(97), turns: 3 }),
      summary({ id: 's3', title: '', model: 'vendor/' }),
    ]);
    const items = screen
      .getAllByRole('button')
      .filter((b) => b.className === 'overlay-history-item');
    const read = (b: HTMLElement, cls: string) => b.querySelector(cls)?.textContent ?? null;
    expect(
      items.map((b) => [
        read(b, '.overlay-model-tag'),
        read(b, '.overlay-turns-tag'),
        read(b, '.overlay-history-item-title'),
        read(b, '.overlay-history-preview')?.length,
      ]),
    ).toEqual([
      ['gpt-oss-120b', null, 'What is a monad', 11],
      ['gpt-4o-mini', '3 turns', `${'x'.repeat(64)}…`, 97],
      ['vendor/', null, 'Untitled', 11],
    ]);
    fireEvent.click(items[1]);
    expect(sent().at(-1)).toEqual(['overlay-select-session', 's2']);
    expect(screen.queryByText('History')).toBeNull();
  });

  it('overlay-close-history and sync-chat return to the chat view', async () => {
    await mount();
    const toggle = screen.getByRole('button', { name: 'Toggle session history' });
    for (const [event, payload] of [
      ['overlay-close-history', null],
      ['sync-chat', { continuous: false, messages: [] }],
    ] as const) {
      fireEvent.click(toggle);
      expect(toggle.title).toBe('Back to chat');
      await fire(event, payload);
      expect(toggle.title).toBe('View history');
    }
  });
});

describe('free mode', () => {
  it('docked: no resize zones, the header does not drag, moves are not saved', async () => {
    vi.useFakeTimers();
    await mount(false);
    expect(screen.queryByRole('separator')).toBeNull();
    fireEvent.pointerDown(document.querySelector('.overlay-header')!);
    await fire('window-moved', { x: 5, y: 5 });
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('window_start_dragging')).toEqual([]);
    expect(fake.callsOf('save_overlay_free_bounds')).toEqual([]);
  });

  it('free: the header drags (not from its buttons), and moves are saved once, 150 ms after the last', async () => {
    vi.useFakeTimers();
    await mount(true);
    expect(screen.getAllByRole('separator').map((z) => z.getAttribute('aria-label'))).toEqual([
      'Resize width',
      'Resize height',
      'Resize panel',
    ]);
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Esc' }));
    fireEvent.pointerDown(document.querySelector('.overlay-header')!, { button: 2 });
    expect(fake.callsOf('window_start_dragging')).toHaveLength(1);
    for (let i = 0; i < 5; i++) {
      await fire('window-moved', { x: i, y: i });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(fake.callsOf('save_overlay_free_bounds')).toEqual([]);
    await vi.advanceTimersByTimeAsync(50);
    expect(fake.callsOf('save_overlay_free_bounds')).toHaveLength(1);
    // Free mode off drops a pending save.
    await fire('window-moved', { x: 9, y: 9 });
    await fire('overlay-drag-enabled', false);
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('save_overlay_free_bounds')).toHaveLength(1);
    expect(screen.queryByRole('separator')).toBeNull();
  });
});
