// The page-side key model shared by the pages: which page keys can be bound,
// how a key press becomes a binding, how bindings match, read and compare,
// and how a stored value becomes a valid set of bindings. Codes are Windows
// virtual-key codes, the host's unit on every platform.
import { setHotkeys, type AppHotkeys, type HotkeyBinding } from './host';

export type { AppHotkeys, HotkeyBinding } from './host';

// The parts of a DOM KeyboardEvent the model reads.
export interface PageKeyEvent {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export type HotkeyFeature = keyof AppHotkeys;

export const HOTKEY_LABELS: Readonly<Record<HotkeyFeature, string>> = Object.freeze({
  transcribe: 'Voice → cursor',
  askAi: 'Voice → AI',
  transform: 'Transform selection',
});

const binding = (vk: number): HotkeyBinding => ({
  vk,
  ctrl: false,
  alt: false,
  shift: false,
  win: false,
  scanCode: null,
});

export function defaultHotkeys(): AppHotkeys {
  return { transcribe: binding(119), askAi: binding(120), transform: binding(121) };
}

const MODIFIER_CODES = new Set([
  'ControlLeft',
  'ControlRight',
  'AltLeft',
  'AltRight',
  'ShiftLeft',
  'ShiftRight',
  'MetaLeft',
  'MetaRight',
  'OSLeft',
  'OSRight',
]);

const KEY_TABLE: ReadonlyMap<string, number> = (() => {
  const table = new Map<string, number>();
  for (let i = 0; i < 26; i++) table.set(`Key${String.fromCharCode(65 + i)}`, 65 + i);
  for (let i = 0; i < 10; i++) table.set(`Digit${i}`, 48 + i);
  for (let i = 1; i <= 24; i++) table.set(`F${i}`, 111 + i);
  const named: [string, number][] = [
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
  ];
  for (const [code, vk] of named) table.set(code, vk);
  return table;
})();

// The virtual-key code of a page key name, or undefined for modifier-only
// keys and keys that cannot be bound.
export function virtualKeyOf(code: string): number | undefined {
  if (MODIFIER_CODES.has(code)) return undefined;
  return KEY_TABLE.get(code);
}

export function hotkeyFromKeyEvent(event: PageKeyEvent): HotkeyBinding | undefined {
  const vk = virtualKeyOf(event.code);
  if (vk === undefined) return undefined;
  return {
    vk,
    ctrl: event.ctrlKey,
    alt: event.altKey,
    shift: event.shiftKey,
    win: event.metaKey,
  };
}

export function keyEventMatches(event: PageKeyEvent, hotkey: HotkeyBinding): boolean {
  const vk = virtualKeyOf(event.code);
  if (vk === undefined) return false;
  return (
    vk === hotkey.vk &&
    event.ctrlKey === hotkey.ctrl &&
    event.altKey === hotkey.alt &&
    event.shiftKey === hotkey.shift &&
    event.metaKey === hotkey.win
  );
}

function keyDisplayName(vk: number): string {
  if (vk >= 112 && vk <= 135) return `F${vk - 111}`;
  if (vk >= 65 && vk <= 90) return String.fromCharCode(vk);
  switch (vk) {
    case 32:
      return 'Space';
    case 13:
      return 'Enter';
    case 9:
      return 'Tab';
    case 27:
      return 'Esc';
    default:
      return `Key ${vk}`;
  }
}

export function hotkeyDisplayName(hotkey: HotkeyBinding): string {
  const parts: string[] = [];
  if (hotkey.ctrl) parts.push('Ctrl');
  if (hotkey.alt) parts.push('Alt');
  if (hotkey.shift) parts.push('Shift');
  if (hotkey.win) parts.push('Win');
  parts.push(keyDisplayName(hotkey.vk));
  return parts.join(' + ');
}

export function sameHotkey(a: HotkeyBinding, b: HotkeyBinding): boolean {
  return (
    a.vk === b.vk && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.win === b.win
  );
}

const CONFLICT_PAIRS: [HotkeyFeature, HotkeyFeature][] = [
  ['transcribe', 'askAi'],
  ['transcribe', 'transform'],
  ['askAi', 'transform'],
];

export function hotkeyConflict(hotkeys: AppHotkeys): string | undefined {
  for (const [first, second] of CONFLICT_PAIRS) {
    if (sameHotkey(hotkeys[first], hotkeys[second]))
      return `${HOTKEY_LABELS[first]} and ${HOTKEY_LABELS[second]} cannot use the same shortcut.`;
  }
  return undefined;
}

function normaliseBinding(stored: unknown, fallback: HotkeyBinding): HotkeyBinding {
  if (typeof stored !== 'object' || stored === null) return { ...fallback };
  const b = stored as Record<string, unknown>;
  if (typeof b.vk !== 'number' || Number.isNaN(b.vk) || b.vk <= 0) return { ...fallback };
  return {
    vk: b.vk,
    ctrl: Boolean(b.ctrl),
    alt: Boolean(b.alt),
    shift: Boolean(b.shift),
    win: Boolean(b.win),
    // Anything but a number would make the host refuse the whole table.
    scanCode: typeof b.scanCode === 'number' ? b.scanCode : null,
  };
}

// The stored settings value → a complete, valid set of bindings; each
// binding that is missing or unusable falls back to its own default.
export function normaliseHotkeys(stored: unknown): AppHotkeys {
  const defaults = defaultHotkeys();
  if (typeof stored !== 'object' || stored === null) return defaults;
  const s = stored as Record<string, unknown>;
  return {
    transcribe: normaliseBinding(s.transcribe, defaults.transcribe),
    askAi: normaliseBinding(s.askAi, defaults.askAi),
    transform: normaliseBinding(s.transform, defaults.transform),
  };
}

// Hands the bindings to the host, which replaces its table with them.
export function pushHotkeys(
  hotkeys: AppHotkeys,
  send: (hotkeys: AppHotkeys) => Promise<null> = setHotkeys,
): Promise<null> {
  return send(hotkeys);
}
