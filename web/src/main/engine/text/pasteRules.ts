// How text is pasted into an application: by default Ctrl+V (a terminal
// gets the platform's terminal paste), or what the user's rule for that
// application says. A rule names the application by its executable or its
// window class, matched without regard to case (".exe" optional). Pure.

import type { PasteMethod } from '../../../shared/host';

export type { PasteMethod };

export interface PasteRule {
  app: string;
  method: PasteMethod;
}

/** The application text goes to, as the host's probe named it. */
export interface TargetApp {
  exe: string;
  windowClass: string;
}

export const PASTE_METHODS: ReadonlyArray<readonly [PasteMethod, string]> = [
  ['ctrl_v', 'Ctrl+V'],
  ['ctrl_shift_v', 'Ctrl+Shift+V'],
  ['shift_insert', 'Shift+Insert'],
  ['type', 'Type the text'],
];

const METHOD_IDS = new Set<string>(PASTE_METHODS.map(([id]) => id));

export function isPasteMethod(v: unknown): v is PasteMethod {
  return typeof v === 'string' && METHOD_IDS.has(v);
}

/** The comparable form of an application name: lower case, no ".exe". */
export function appKey(name: string): string {
  const key = name.trim().toLowerCase();
  return key.endsWith('.exe') ? key.slice(0, -'.exe'.length) : key;
}

/** The stored rules as the program uses them: well-formed, one per application, in order. */
export function normalisePasteRules(v: unknown): PasteRule[] {
  if (!Array.isArray(v)) return [];
  const seen = new Set<string>();
  const out: PasteRule[] = [];
  for (const r of v) {
    if (!r || typeof r !== 'object') continue;
    const { app, method } = r as Record<string, unknown>;
    if (typeof app !== 'string' || !isPasteMethod(method)) continue;
    const key = appKey(app);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    out.push({ app: app.trim(), method });
  }
  return out;
}

/** The first rule naming the target's executable or window class; null when none does. */
export function ruleFor(
  rules: readonly PasteRule[],
  target: TargetApp | undefined,
): PasteRule | null {
  if (!target) return null;
  const names = [target.exe, target.windowClass].filter((n) => n && n !== 'unknown').map(appKey);
  return rules.find((r) => names.includes(appKey(r.app))) ?? null;
}

/**
 * The host's paste for this target: the rule's method, else Ctrl+V with
 * `terminal` set for a terminal profile (the host makes that Ctrl+Shift+V
 * where terminals need it, as it always did).
 */
export function pasteMethodFor(
  rules: readonly PasteRule[],
  profileId: string,
  target: TargetApp | undefined,
): { method: PasteMethod; terminal: boolean } {
  const rule = ruleFor(rules, target);
  if (rule) return { method: rule.method, terminal: false };
  return { method: 'ctrl_v', terminal: profileId === 'terminal' };
}

// Terminals whose Ctrl+Shift+C is no copy but an interrupt of the program
// running in them (the xterm family: a selection there is PRIMARY, at once).
const NO_COPY_SHORTCUT = new Set(['xterm', 'uxterm', 'rxvt', 'urxvt', 'rxvt-unicode']);

/**
 * Whether a copy shortcut copies the selection in the target: not in the
 * xterm family, nor wherever the user's rule pastes with Shift+Insert (that
 * application takes PRIMARY, so its selection is PRIMARY too).
 */
export function copiesByShortcut(
  rules: readonly PasteRule[],
  target: TargetApp | undefined,
): boolean {
  if (ruleFor(rules, target)?.method === 'shift_insert') return false;
  if (!target) return true;
  return ![target.exe, target.windowClass].some((n) => n && NO_COPY_SHORTCUT.has(appKey(n)));
}

/** The name a record keeps of its target: the executable, else the window class. */
export function targetName(target: TargetApp | undefined): string {
  if (!target) return '';
  if (target.exe && target.exe !== 'unknown') return target.exe;
  return target.windowClass ?? '';
}
