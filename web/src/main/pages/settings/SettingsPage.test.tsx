// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { defaultHotkeys, type AppHotkeys } from '../../../shared/hotkeys';
import { captureTakesHookEvent } from '../../../shared/hotkeyCapture';
import { installHotkeyKeys } from '../../../shared/hotkeyKeys';
import { DATA_STORE, resetVaultCache, saveSettings } from '../../data/persistence';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings, type Settings } from '../../data/settings';
import { mainPage, SettingsPage } from './SettingsPage';

let host: FakeHost;
// The meter hears what a recording hears: no voice processing.
const PLAIN = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };

async function mount(settings: Partial<Settings> = {}) {
  const s = { ...defaultSettings(), onboardingDone: true, ...settings };
  usePageState.setState({ ...initialPageStateData(), settings: s, currentPage: 'settings' });
  await saveSettings(s);
  host.calls.length = 0;
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  return render(<SettingsPage />);
}

// Lets the host calls of a save run to their end.
const settle = () =>
  act(async () => {
    for (let i = 0; i < 60; i++) await Promise.resolve();
  });
const wait = async (ms: number) => {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await settle();
};
const stored = () => host.saved.get(DATA_STORE)?.settings as Settings;
const saves = () => host.callsOf('store_set').filter((c) => c.args.key === 'settings').length;
const shortcut = (label: string) =>
  screen.getByRole('button', { name: new RegExp(`^${label} shortcut: `) });
const press = (code: string, mods: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(window, { code, key: code, ...mods });
const toggle = (name: string) => screen.getByRole('switch', { name });

beforeEach(() => {
  host = installFakeHost();
  resetVaultCache();
});
afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  await new Promise((r) => setTimeout(r, 20));
  host.uninstall();
  vi.restoreAllMocks();
});

describe('hotkey capture', () => {
  it('a capturing button says how to leave it; focus moving away ends the capture unchanged', async () => {
    await mount();
    const button = shortcut('Voice → cursor');
    // The name carries the binding shown, so it can be said to voice control.
    expect(button.getAttribute('aria-label')).toBe('Voice → cursor shortcut: F8');
    expect(button.getAttribute('aria-describedby')).toBeNull();
    fireEvent.click(button);
    const hint = document.getElementById(button.getAttribute('aria-describedby')!)!;
    expect(hint.textContent).toContain('Press Escape to cancel');
    expect(hint.getAttribute('aria-live')).toBe('polite');
    fireEvent.blur(button, { relatedTarget: toggle('Toggle recording pill') });
    expect(button.textContent).toBe('F8');
    press('KeyK');
    await wait(450);
    expect(saves()).toBe(0);
  });

  it('a modifier alone goes on capturing; Ctrl + K becomes the binding and is pushed everywhere', async () => {
    await mount();
    fireEvent.click(shortcut('Voice → AI'));
    expect(shortcut('Voice → AI').textContent).toBe('Press keys…');
    press('ControlLeft', { ctrlKey: true });
    expect(shortcut('Voice → AI').textContent).toBe('Press keys…');
    press('KeyK', { ctrlKey: true });
    expect(shortcut('Voice → AI').textContent).toBe('Ctrl + K');
    await wait(450);
    expect(stored().hotkeys.askAi).toEqual({
      vk: 75,
      ctrl: true,
      alt: false,
      shift: false,
      win: false,
      scanCode: null,
    });
    expect(host.callsOf('set_hotkeys').at(-1)?.args.hotkeys).toEqual(stored().hotkeys);
    expect(host.callsOf('emit_to').map((c) => [c.args.target, c.args.event])).toEqual([
      ['pill', 'hotkeys-changed'],
      ['overlay', 'hotkeys-changed'],
    ]);
  });

  it('keys pressed while capturing reach neither the page nor the hotkey controllers', async () => {
    await mount();
    const press1 = vi.fn();
    const stop = installHotkeyKeys(window, () => defaultHotkeys(), {
      transcribe: { press: press1, release: vi.fn() },
    });
    const typed = vi.fn();
    document.body.addEventListener('keydown', typed);
    fireEvent.click(shortcut('Transform selection'));
    press('F8');
    expect(press1).not.toHaveBeenCalled();
    expect(typed).not.toHaveBeenCalled();
    // The hook's report can arrive after the page's key event ended the capture.
    press('F8');
    expect(press1).not.toHaveBeenCalled();
    await wait(450);
    press('F8');
    expect(press1).toHaveBeenCalledTimes(1);
    stop();
  });

  it('a bound function key the hook keeps from the page is captured from the hook report', async () => {
    await mount();
    fireEvent.click(shortcut('Transform selection'));
    act(() => {
      expect(captureTakesHookEvent('f9-start')).toBe(true);
    });
    expect(shortcut('Transform selection').textContent).toBe('F9');
    expect(screen.getByRole('alert').textContent).toBe(
      'Voice → AI and Transform selection cannot use the same shortcut.',
    );
    // Its release passes; a second report in the tail is no press either.
    expect(captureTakesHookEvent('f9-stop')).toBe(false);
    expect(captureTakesHookEvent('f9-start')).toBe(true);
    expect(shortcut('Transform selection').textContent).toBe('F9');
  });

  it('an equal binding shows the conflict and blocks every save until it is resolved', async () => {
    await mount();
    fireEvent.click(shortcut('Voice → AI'));
    press('F8');
    fireEvent.change(screen.getByRole('textbox', { name: 'F9 System Prompt' }), {
      target: { value: 'Be brief.' },
    });
    expect(screen.getByRole('alert').textContent).toBe(
      'Voice → cursor and Voice → AI cannot use the same shortcut.',
    );
    await wait(1000);
    expect(saves()).toBe(0);
    fireEvent.click(shortcut('Voice → cursor'));
    press('F7');
    expect(screen.queryByRole('alert')).toBeNull();
    await wait(450);
    expect(saves()).toBe(1);
    expect(stored()).toMatchObject({
      systemPrompt: 'Be brief.',
      hotkeys: { transcribe: { vk: 118 }, askAi: { vk: 119 } },
    });
  });

  it('Escape keeps the old binding and saves nothing; a second click stops, another row takes over', async () => {
    await mount();
    fireEvent.click(shortcut('Voice → cursor'));
    press('Escape');
    expect(shortcut('Voice → cursor').textContent).toBe('F8');
    fireEvent.click(shortcut('Voice → cursor'));
    fireEvent.click(shortcut('Voice → cursor'));
    expect(shortcut('Voice → cursor').textContent).toBe('F8');
    fireEvent.click(shortcut('Voice → cursor'));
    fireEvent.click(shortcut('Voice → AI'));
    expect(shortcut('Voice → cursor').textContent).toBe('F8');
    expect(shortcut('Voice → AI').textContent).toBe('Press keys…');
    press('Escape');
    await wait(1000);
    expect(saves()).toBe(0);
  });

  it('"Reset to F8 / F9 / F10" saves the defaults 450 ms later and pushes them', async () => {
    const custom: AppHotkeys = {
      ...defaultHotkeys(),
      transform: { vk: 122, ctrl: false, alt: false, shift: true, win: false, scanCode: null },
    };
    await mount({ hotkeys: custom });
    expect(shortcut('Transform selection').textContent).toBe('Shift + F11');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to F8 / F9 / F10' }));
    await wait(449);
    expect(saves()).toBe(0);
    await wait(1);
    expect(stored().hotkeys).toEqual(defaultHotkeys());
    expect(host.callsOf('set_hotkeys')).toHaveLength(1);
    expect(host.callsOf('emit_to')).toHaveLength(2);
  });
});

describe('automatic save', () => {
  it('typing saves once, 450 ms after the last keystroke, with the status in the subtitle', async () => {
    await mount();
    const prompt = screen.getByRole('textbox', { name: 'F9 System Prompt' });
    for (const text of ['H', 'Hi', 'Hi ']) {
      fireEvent.change(prompt, { target: { value: text } });
      await wait(200);
    }
    expect(saves()).toBe(0);
    await wait(250);
    expect(saves()).toBe(1);
    expect(stored().systemPrompt).toBe('Hi ');
    expect(screen.getByText('Changes save automatically · Saved')).toBeTruthy();
    await wait(1500);
    expect(screen.getByText('Changes save automatically')).toBeTruthy();
  });

  it('leaving the page 100 ms after typing saves at once', async () => {
    const view = await mount();
    fireEvent.change(screen.getByRole('textbox', { name: 'F9 System Prompt' }), {
      target: { value: '' },
    });
    await wait(100);
    view.unmount();
    await settle();
    expect(stored().systemPrompt).toBe('');
  });

  it('free position disables the four position buttons', async () => {
    await mount();
    fireEvent.click(toggle('Toggle free panel position'));
    for (const name of ['Left', 'Right', 'Top', 'Bottom'])
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(
      screen.getByText(
        'With Free on, drag the header and resize from the corner when F9 is active.',
      ),
    ).toBeTruthy();
    await wait(450);
    expect(host.callsOf('set_overlay_layout').at(-1)?.args).toMatchObject({
      position: 'right',
      free: true,
    });
  });

  it('pausing other audio and a paste rule are saved with the settings', async () => {
    await mount();
    const pause = toggle('Toggle pausing other audio');
    expect(pause.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(pause);
    fireEvent.change(screen.getByRole('combobox', { name: 'Application' }), {
      target: { value: 'xterm' },
    });
    fireEvent.change(screen.getByRole('combobox', { name: 'Paste method for the new rule' }), {
      target: { value: 'shift_insert' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Add rule' }));
    await wait(450);
    expect(stored()).toMatchObject({
      pauseMediaWhileRecording: true,
      pasteRules: [{ app: 'xterm', method: 'shift_insert' }],
    });
  });

  it('start at login that the host cannot turn on flips back off after the save', async () => {
    host.failures.set('autostart_enable', 'no autostart folder');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount();
    const startup = toggle('Toggle start at login');
    fireEvent.click(startup);
    expect(startup.getAttribute('aria-checked')).toBe('true');
    await wait(450);
    expect(toggle('Toggle start at login').getAttribute('aria-checked')).toBe('false');
    expect(stored().autoStart).toBe(false);
  });
});

describe('resets', () => {
  it('Wipe, then Cancel changes nothing; "Yes, wipe everything" empties everything and reloads', async () => {
    const reload = vi.spyOn(mainPage, 'reload').mockImplementation(() => undefined);
    await mount({ groqApiKey: 'gsk_1', name: 'Ana' });
    host.clipboard = 'secret';
    usePageState.getState().addTranscription({ id: '1' } as never);
    fireEvent.click(screen.getByRole('button', { name: 'Wipe all data' }));
    expect(screen.getByText('Are you sure? This cannot be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Wipe all data' })).toBeTruthy();
    // Only the desktop section's one look-up at mount.
    expect(host.calls.filter((c) => c.command !== 'desktop_support')).toHaveLength(0);

    // A pending edit must not be written back after the wipe.
    fireEvent.change(screen.getByRole('textbox', { name: 'F9 System Prompt' }), {
      target: { value: 'x' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Wipe all data' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, wipe everything' }));
    await wait(1000);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(host.saved.get(DATA_STORE) ?? {}).toEqual({});
    expect(host.vault.size).toBe(0);
    expect(host.clipboard).toBe('');
    expect(usePageState.getState().settings.onboardingDone).toBe(false);
  });

  it('"Re-run setup" turns the onboarding on and keeps the records', async () => {
    await mount({ name: 'Ana' });
    usePageState.getState().addTranscription({ id: 't1' } as never);
    fireEvent.click(screen.getByRole('button', { name: 'Re-run setup' }));
    await settle();
    expect(usePageState.getState().settings.onboardingDone).toBe(false);
    expect(stored()).toMatchObject({ onboardingDone: false, name: 'Ana' });
    expect(usePageState.getState().transcriptions).toHaveLength(1);
  });

  it('the footer shows the program version and the models line names the providers', async () => {
    await mount({
      sttProvider: 'openai',
      f9Provider: '',
      aiProvider: 'gemini',
      f10Provider: 'openrouter',
    });
    expect(
      screen.getByText('Voice: ChatGPT · F9: Gemini · F10: OpenRouter · Polish: Groq'),
    ).toBeTruthy();
    expect(screen.getByText('Version').nextElementSibling?.textContent).toMatch(/^\d+\.\d+\.\d+/);
    fireEvent.click(screen.getByRole('button', { name: 'Open →' }));
    expect(usePageState.getState().currentPage).toBe('models');
  });
});

describe('dictation language', () => {
  const select = () => screen.getByRole('combobox', { name: 'Dictation language' });

  it('offers Auto-detect and each language under its own name, and saves the code', async () => {
    await mount();
    const names = Array.from(select().querySelectorAll('option')).map((o) => o.textContent);
    expect(names[0]).toBe('Auto-detect');
    expect(names).toEqual(expect.arrayContaining(['English', 'Deutsch', 'Español', '日本語']));
    expect((select() as HTMLSelectElement).value).toBe('en');
    fireEvent.change(select(), { target: { value: 'de' } });
    await wait(450);
    expect(stored().dictationLanguage).toBe('de');
    fireEvent.change(select(), { target: { value: 'auto' } });
    await wait(450);
    expect(stored().dictationLanguage).toBe('auto');
  });

  it('shows a stored value this build does not know as English', async () => {
    await mount({ dictationLanguage: 'tlh' });
    expect((select() as HTMLSelectElement).value).toBe('en');
  });
});

describe('microphone', () => {
  let opened: Array<{ audio: unknown; live: boolean }>;
  function installDevices(devices: Array<[string, string]>) {
    opened = [];
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: {
        enumerateDevices: async () =>
          devices.map(([deviceId, label]) => ({ kind: 'audioinput', deviceId, label })),
        getUserMedia: async (c: { audio: unknown }) => {
          const entry = { audio: c.audio, live: true };
          opened.push(entry);
          return { getTracks: () => [{ stop: () => (entry.live = false) }] };
        },
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      },
    });
  }
  afterEach(() => {
    Reflect.deleteProperty(navigator, 'mediaDevices');
  });
  const select = () => screen.getByRole('combobox', { name: 'Microphone' }) as HTMLSelectElement;
  const names = () => Array.from(select().options).map((o) => o.textContent);

  it('lists System default first, keeps the choice by id and label, meters the chosen device', async () => {
    installDevices([
      ['default', 'Default'],
      ['usb-1', 'USB Headset'],
      ['int-1', 'Built-in'],
    ]);
    const view = await mount();
    await settle();
    expect(names()).toEqual(['System default', 'USB Headset', 'Built-in']);
    expect(opened.map((o) => o.audio)).toEqual([PLAIN]);
    fireEvent.change(select(), { target: { value: 'usb-1' } });
    await wait(450);
    expect(stored()).toMatchObject({ microphoneDeviceId: 'usb-1', microphoneLabel: 'USB Headset' });
    // The meter moved to the chosen device and let the default go.
    expect(opened.map((o) => [o.audio, o.live])).toEqual([
      [PLAIN, false],
      [{ ...PLAIN, deviceId: { exact: 'usb-1' } }, true],
    ]);
    view.unmount();
    expect(opened.every((o) => !o.live)).toBe(true);
  });

  it('a chosen device that is gone shows as not found and the meter follows the default', async () => {
    installDevices([['int-1', 'Built-in']]);
    await mount({ microphoneDeviceId: 'usb-1', microphoneLabel: 'USB Headset' });
    await settle();
    expect(names()).toEqual(['System default', 'USB Headset (not found)', 'Built-in']);
    expect(select().value).toBe('usb-1');
    expect(screen.getByText(/recordings use the system default until it is back/)).toBeTruthy();
    expect(opened.map((o) => o.audio).at(-1)).toEqual(PLAIN);
  });
});

describe('desktop integration', () => {
  it('names the session, the backends in force and what cannot be done on this desktop', async () => {
    host.handlers.set('desktop_support', () => ({
      session: 'wayland',
      desktop: 'kde',
      keys: 'desktop shortcuts running corvane --hotkey',
      keystrokes: 'none',
      clipboard: 'Wayland data control (zwlr_data_control_v1)',
      foreground: 'none',
      limits: ['Corvane cannot type into other applications on this desktop.'],
    }));
    await mount();
    await settle();
    const section = screen.getByRole('region', { name: 'Desktop integration' });
    expect(section.textContent).toContain('Wayland session (KDE Plasma)');
    expect(section.textContent).toContain('desktop shortcuts running corvane --hotkey');
    expect(screen.getByRole('listitem').textContent).toBe(
      'Corvane cannot type into other applications on this desktop.',
    );
  });
});
