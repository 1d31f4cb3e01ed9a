import { describe, expect, it } from 'vitest';
import {
  copiesByShortcut,
  normalisePasteRules,
  pasteMethodFor,
  ruleFor,
  type PasteRule,
} from './pasteRules';

const RULES: PasteRule[] = [
  { app: 'XTerm', method: 'shift_insert' },
  { app: 'KeePassXC.exe', method: 'type' },
  { app: 'code', method: 'ctrl_shift_v' },
];

describe('paste rules', () => {
  it.each([
    // exe, window class → the method in force, and the terminal flag
    ['xterm', 'XTerm', 'terminal', 'shift_insert', false],
    ['unknown', 'xterm', 'generic', 'shift_insert', false], // by class when the exe is unknown
    ['keepassxc', '', 'generic', 'type', false], // ".exe" and case do not matter
    ['code.exe', 'Code', 'vscode', 'ctrl_shift_v', false],
    ['codex', 'Codex', 'generic', 'ctrl_v', false], // whole names only
    ['kitty', 'kitty', 'terminal', 'ctrl_v', true], // no rule: the terminal's own paste
    ['gedit', 'Gedit', 'notepad', 'ctrl_v', false],
  ])('%s / %s → %s', (exe, windowClass, profile, method, terminal) => {
    expect(pasteMethodFor(RULES, profile, { exe, windowClass })).toEqual({ method, terminal });
  });

  it('without a probed target only the defaults apply; the first rule of a name wins', () => {
    expect(pasteMethodFor(RULES, 'terminal', undefined)).toEqual({
      method: 'ctrl_v',
      terminal: true,
    });
    const twice = normalisePasteRules([
      { app: ' xterm ', method: 'type' },
      { app: 'XTERM', method: 'ctrl_v' },
      { app: '', method: 'ctrl_v' },
      { app: 'foot', method: 'paste' },
      'nonsense',
      null,
    ]);
    expect(twice).toEqual([{ app: 'xterm', method: 'type' }]);
    expect(ruleFor(twice, { exe: 'xterm', windowClass: '' })?.method).toBe('type');
    expect(normalisePasteRules('xterm')).toEqual([]);
  });

  it('the xterm family and Shift+Insert targets copy from PRIMARY, not by shortcut', () => {
    expect(copiesByShortcut([], { exe: 'xterm', windowClass: 'XTerm' })).toBe(false);
    expect(copiesByShortcut([], { exe: 'unknown', windowClass: 'URxvt' })).toBe(false);
    expect(copiesByShortcut([], { exe: 'xfce4-terminal', windowClass: 'Xfce4-terminal' })).toBe(
      true,
    );
    const foot: PasteRule[] = [{ app: 'foot', method: 'shift_insert' }];
    expect(copiesByShortcut(foot, { exe: 'foot', windowClass: 'foot' })).toBe(false);
    expect(copiesByShortcut([], undefined)).toBe(true);
  });
});
