import { describe, expect, it, vi } from 'vitest';
import {
  defaultHotkeys,
  hotkeyConflict,
  hotkeyDisplayName,
  hotkeyFromKeyEvent,
  keyEventMatches,
  normaliseHotkeys,
  pushHotkeys,
  sameHotkey,
  type AppHotkeys,
  type HotkeyBinding,
  type PageKeyEvent,
} from './hotkeys';

const key = (code: string, mods: Partial<PageKeyEvent> = {}): PageKeyEvent => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});
const bind = (vk: number, mods: Partial<HotkeyBinding> = {}): HotkeyBinding => ({
  vk,
  ctrl: false,
  alt: false,
  shift: false,
  win: false,
  ...mods,
});

describe('hotkeyFromKeyEvent', () => {
  it.each([
    ['KeyA', 65],
    ['KeyZ', 90],
    ['Digit0', 48],
    ['Digit9', 57],
    ['F1', 112],
    ['F8', 119],
    ['F24', 135],
    ['Space', 32],
    ['Enter', 13],
    ['Tab', 9],
    ['Escape', 27],
    ['Backspace', 8],
    ['Delete', 46],
    ['Insert', 45],
    ['Home', 36],
    ['End', 35],
    ['PageUp', 33],
    ['PageDown', 34],
    ['ArrowLeft', 37],
    ['ArrowUp', 38],
    ['ArrowRight', 39],
    ['ArrowDown', 40],
    ['Minus', 189],
    ['Equal', 187],
    ['BracketLeft', 219],
    ['BracketRight', 221],
    ['Backslash', 220],
    ['Semicolon', 186],
    ['Quote', 222],
    ['Comma', 188],
    ['Period', 190],
    ['Slash', 191],
    ['Backquote', 192],
  ])('%s is vk %i', (code, vk) => {
    expect(hotkeyFromKeyEvent(key(code))).toEqual(bind(vk));
  });

  it.each([
    'ShiftLeft',
    'ShiftRight',
    'ControlLeft',
    'ControlRight',
    'AltLeft',
    'AltRight',
    'MetaLeft',
    'MetaRight',
    'OSLeft',
    'OSRight',
    'Numpad1',
    'NumpadEnter',
    'F25',
    'IntlBackslash',
    '',
  ])('%s gives nothing', (code) => {
    expect(hotkeyFromKeyEvent(key(code, { shiftKey: true }))).toBeUndefined();
  });

  it('takes the four modifier states and records no scan code', () => {
    const b = hotkeyFromKeyEvent(key('KeyK', { ctrlKey: true, shiftKey: true, metaKey: true }));
    expect(b).toEqual(bind(75, { ctrl: true, shift: true, win: true }));
    expect(b?.scanCode).toBeUndefined();
  });
});

describe('keyEventMatches', () => {
  const ctrlF9 = bind(120, { ctrl: true });
  it.each<[string, PageKeyEvent, HotkeyBinding, boolean]>([
    ['exact', key('F9', { ctrlKey: true }), ctrlF9, true],
    ['modifier missing', key('F9'), ctrlF9, false],
    ['extra modifier', key('F9', { ctrlKey: true, shiftKey: true }), ctrlF9, false],
    ['other key', key('F8', { ctrlKey: true }), ctrlF9, false],
    ['meta is win', key('KeyK', { metaKey: true }), bind(75, { win: true }), true],
    ['modifier-only key', key('ControlLeft', { ctrlKey: true }), bind(17, { ctrl: true }), false],
    ['key not in table', key('Numpad1'), bind(97), false],
  ])('%s', (_name, event, hotkey, expected) => {
    expect(keyEventMatches(event, hotkey)).toBe(expected);
  });
});

describe('hotkeyDisplayName', () => {
  it.each<[HotkeyBinding, string]>([
    [bind(119), 'F8'],
    [bind(75, { ctrl: true, shift: true }), 'Ctrl + Shift + K'],
    [
      bind(135, { win: true, alt: true, shift: true, ctrl: true }),
      'Ctrl + Alt + Shift + Win + F24',
    ],
    [bind(32, { alt: true }), 'Alt + Space'],
    [bind(13), 'Enter'],
    [bind(9), 'Tab'],
    [bind(27), 'Esc'],
    [bind(49), 'Key 49'],
    [bind(189, { ctrl: true }), 'Ctrl + Key 189'],
  ])('%o reads %s', (hotkey, name) => {
    expect(hotkeyDisplayName(hotkey)).toBe(name);
  });
});

describe('sameHotkey and hotkeyConflict', () => {
  it('ignores the scan code but not the modifiers', () => {
    expect(sameHotkey(bind(119, { scanCode: 66 }), bind(119))).toBe(true);
    expect(sameHotkey(bind(119, { alt: true }), bind(119))).toBe(false);
    expect(sameHotkey(bind(119), bind(120))).toBe(false);
  });

  const withKeys = (t: number, a: number, x: number): AppHotkeys => ({
    transcribe: bind(t),
    askAi: bind(a),
    transform: bind(x),
  });
  it.each<[AppHotkeys, string | undefined]>([
    [withKeys(119, 120, 121), undefined],
    [withKeys(119, 119, 121), 'Voice → cursor and Voice → AI cannot use the same shortcut.'],
    [
      withKeys(119, 120, 119),
      'Voice → cursor and Transform selection cannot use the same shortcut.',
    ],
    [withKeys(119, 121, 121), 'Voice → AI and Transform selection cannot use the same shortcut.'],
    [withKeys(119, 119, 119), 'Voice → cursor and Voice → AI cannot use the same shortcut.'],
  ])('%#', (hotkeys, message) => {
    expect(hotkeyConflict(hotkeys)).toBe(message);
  });
});

describe('normaliseHotkeys', () => {
  it.each([undefined, null, 'F8', 42])('stored %s gives the defaults', (stored) => {
    expect(normaliseHotkeys(stored)).toEqual(defaultHotkeys());
  });

  it('replaces only the unusable binding', () => {
    const stored = {
      transcribe: { vk: 75, ctrl: 1, shift: 'yes', scanCode: 37 },
      askAi: { vk: 0, ctrl: true },
      transform: { vk: 121, alt: true },
    };
    expect(normaliseHotkeys(stored)).toEqual({
      transcribe: { vk: 75, ctrl: true, alt: false, shift: true, win: false, scanCode: 37 },
      askAi: { vk: 120, ctrl: false, alt: false, shift: false, win: false, scanCode: null },
      transform: { vk: 121, ctrl: false, alt: true, shift: false, win: false, scanCode: null },
    });
  });

  it.each([
    ['missing', undefined],
    ['negative vk', { vk: -5 }],
    ['vk as text', { vk: '119' }],
    ['vk NaN', { vk: Number.NaN }],
    ['not an object', 7],
  ])('%s binding falls back to its default', (_name, askAi) => {
    expect(normaliseHotkeys({ askAi }).askAi).toEqual(defaultHotkeys().askAi);
  });

  it('gives fresh records each time', () => {
    const a = normaliseHotkeys(undefined);
    a.transcribe.vk = 1;
    expect(normaliseHotkeys(undefined).transcribe.vk).toBe(119);
  });
});

describe('pushHotkeys', () => {
  it('sends the record unchanged through set_hotkeys', async () => {
    const send = vi.fn(async () => null);
    const hotkeys = defaultHotkeys();
    await expect(pushHotkeys(hotkeys, send)).resolves.toBeNull();
    expect(send).toHaveBeenCalledWith(hotkeys);
  });

  it('calls the host command by default', async () => {
    const invoke = vi.fn(async () => null);
    (globalThis as { __corvane?: unknown }).__corvane = { invoke, listen: vi.fn() };
    try {
      const hotkeys = defaultHotkeys();
      await pushHotkeys(hotkeys);
      expect(invoke).toHaveBeenCalledWith('set_hotkeys', { hotkeys });
    } finally {
      delete (globalThis as { __corvane?: unknown }).__corvane;
    }
  });

  it('passes the host error on', async () => {
    await expect(
      pushHotkeys(defaultHotkeys(), async () => Promise.reject(new Error('bad args'))),
    ).rejects.toThrow('bad args');
  });
});
