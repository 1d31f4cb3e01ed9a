// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../shared/testing/fakeHost';
import { initialPageStateData, usePageState } from '../data/pageState';
import { externalTarget } from './pageBehaviour';
import { Root } from './Root';

let fake: FakeHost;

beforeEach(() => {
  fake = installFakeHost();
  usePageState.setState(initialPageStateData());
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

async function mount(onboardingDone = true) {
  usePageState.getState().setSettings({ onboardingDone });
  let finish!: () => void;
  const started = new Promise<void>((resolve) => (finish = resolve));
  render(<Root started={started} />);
  expect(screen.getByRole('status', { name: 'Loading' })).toBeTruthy();
  expect(screen.queryByTestId('titlebar')).toBeNull();
  await act(async () => finish());
  // The navigate listener is attached asynchronously by the bridge.
  await act(async () => undefined);
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const shownPage = () => document.querySelector('main.content')?.getAttribute('data-page');
const navigate = (payload: unknown) => act(() => fake.fire('navigate', payload));

describe('root phases', () => {
  it('leaves Loading even when the start-up failed, into the onboarding when not done', async () => {
    render(<Root started={Promise.reject(new Error('store unreadable'))} />);
    await act(async () => undefined);
    expect(screen.getByTestId('titlebar')).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Enter name :' })).toBeTruthy();
  });

  it('a navigate during the onboarding is kept; the shell then opens on that page', async () => {
    await mount(false);
    navigate('settings');
    expect(screen.queryByRole('navigation')).toBeNull();
    // What the onboarding's finish does.
    act(() => usePageState.getState().setSettings({ onboardingDone: true }));
    expect(shownPage()).toBe('settings');
  });

  it('switches to the onboarding at once when onboardingDone turns false', async () => {
    await mount(true);
    expect(screen.getByRole('navigation')).toBeTruthy();
    act(() => usePageState.getState().setSettings({ onboardingDone: false }));
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(screen.getByTestId('titlebar')).toBeTruthy();
  });
});

describe('navigation', () => {
  it.each([
    ['history', 'history'],
    ['about', 'dashboard'],
    [42, 'dashboard'],
    [null, 'dashboard'],
    ['Settings', 'dashboard'],
  ])('the navigate event with %j shows %s', async (payload, expected) => {
    await mount();
    expect(shownPage()).toBe('dashboard');
    navigate(payload);
    expect(shownPage()).toBe(expected);
    expect(usePageState.getState().currentPage).toBe(expected);
  });

  it('each sidebar button shows its page and marks itself current', async () => {
    await mount();
    const buttons = screen.getAllByRole('button').filter((b) => b.dataset.page);
    expect(buttons.map((b) => b.dataset.page)).toEqual([
      'dashboard',
      'history',
      'transcripts',
      'transforms',
      'analytics',
      'dictionary',
      'models',
      'settings',
    ]);
    for (const button of buttons) {
      fireEvent.click(button);
      expect(shownPage()).toBe(button.dataset.page);
      expect(button.getAttribute('aria-current')).toBe('page');
    }
    expect(heading()).toBe('Settings');
  });

  it('an unknown current page shows the Dashboard', async () => {
    await mount();
    act(() => usePageState.getState().setCurrentPage('nowhere'));
    expect(shownPage()).toBe('dashboard');
  });

  it('the logo toggles the sidebar; tooltips name the label while collapsed, and the shortcut', async () => {
    await mount();
    const toggle = screen.getByRole('button', { name: 'Expand sidebar' });
    const history = screen.getByRole('button', { name: 'Chat History' });
    expect(history.getAttribute('title')).toBe('Chat History (Ctrl+2)');
    expect(history.getAttribute('aria-keyshortcuts')).toBe('Control+2');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('title')).toBe('Collapse sidebar');
    expect(screen.getByRole('navigation').className).toContain('expanded');
    expect(history.getAttribute('title')).toBe('Ctrl+2');
  });
});

describe('keyboard navigation', () => {
  it('Ctrl+1 … Ctrl+8 open the pages; the arrow keys walk the sidebar, one Tab stop', async () => {
    await mount();
    fireEvent.keyDown(window, { key: '7', code: 'Digit7', ctrlKey: true });
    expect(shownPage()).toBe('models');
    fireEvent.keyDown(window, { key: '2', code: 'Digit2', ctrlKey: true, shiftKey: true });
    expect(shownPage()).toBe('models');
    const items = screen.getAllByRole('button').filter((b) => b.classList.contains('nav-item'));
    expect(items.filter((b) => b.tabIndex === 0).map((b) => b.dataset.page)).toEqual(['models']);
    expect(items[6].getAttribute('aria-current')).toBe('page');
    items[6].focus();
    fireEvent.keyDown(items[6], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[7]);
    fireEvent.keyDown(items[7], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: 'End' });
    expect(document.activeElement).toBe(items[7]);
    // Moving the focus does not open a page; Enter on the button does.
    expect(shownPage()).toBe('models');
  });
});

describe('title bar', () => {
  it('minimises, hides to the tray, and drags from anywhere but its buttons', async () => {
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close to tray' }));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Minimize' }), { button: 0 });
    fireEvent.mouseDown(screen.getByText('Corvane', { selector: '.titlebar-title' }), {
      button: 0,
    });
    fireEvent.mouseDown(screen.getByTestId('titlebar'), { button: 2 });
    await act(async () => undefined);
    const windowCalls = fake.calls.map((c) => c.command).filter((c) => c.startsWith('window_'));
    expect(windowCalls).toEqual(['window_minimize', 'window_hide', 'window_start_dragging']);
  });

  it('the right button shows no context menu', async () => {
    await mount();
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe('external links', () => {
  it.each([
    ['https://example.com/a', '_blank', false, 'https://example.com/a'],
    ['mailto:a@example.com', '_blank', false, 'mailto:a@example.com'],
    ['tel:+4930123', '', true, 'tel:+4930123'],
    ['https://example.com/', '', false, null],
    ['javascript:alert(1)', '_blank', false, null],
    ['file:///etc/passwd', '_blank', true, null],
  ])('%s (target %j, ctrl %s) → %j', (href, target, ctrlKey, expected) => {
    expect(externalTarget({ href, target }, { ctrlKey, shiftKey: false })).toBe(expected);
  });

  it('a new-window link click goes to the host instead of the page', async () => {
    await mount();
    const link = document.createElement('a');
    link.href = 'https://example.com/docs';
    link.target = '_blank';
    link.textContent = 'docs';
    document.body.appendChild(link);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(fake.callsOf('open_url').map((c) => c.args.url)).toEqual(['https://example.com/docs']);
    link.remove();
  });
});
