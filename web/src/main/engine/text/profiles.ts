// Application profiles: what the text we deliver should look like in the
// application in front, and how to paste it there.
import * as host from '../../../shared/host';
import { usePageState } from '../../data/pageState';
import {
  normalisePasteRules,
  pasteMethodFor,
  type PasteMethod,
  type TargetApp,
} from './pasteRules';

export interface AppProfile {
  id: string;
  label: string;
  icon: string;
  polishSuffix: string;
  f10Suffix: string;
  /** The application the probe found, when the profile came from it (paste rules match it). */
  target?: TargetApp;
}

const CODE_DICTATION =
  'Preserve code identifiers, file paths, and symbol names exactly; never reformat code; keep dictation as prose unless it is clearly code.';
const CODE_TRANSFORM =
  'Preserve code syntax, indentation, and identifiers exactly; output code only with no prose when the selection is code.';
const PLAIN_DICTATION =
  'Keep output as plain single-block text: no markdown tables, no headings; URLs stay on one line.';
const PLAIN_TRANSFORM =
  'Keep the result paste-friendly: plain text, no markdown tables or headings unless explicitly asked; URLs stay on one line.';
const NOTES_DICTATION =
  'Rich-text notes: headings and lists are welcome where natural; no markdown code fences; preserve links and structure.';
const NOTES_TRANSFORM =
  'Rich-text notes: headings and lists are welcome where appropriate; no markdown code fences unless explicitly asked.';

type Row = [id: string, label: string, polishSuffix: string, f10Suffix: string];
const code = (d: string, t: string): [string, string] => [
  `${d} ${CODE_DICTATION}`,
  `${t} ${CODE_TRANSFORM}`,
];
const plain = (d: string, t: string): [string, string] => [
  `${d} ${PLAIN_DICTATION}`,
  `${t} ${PLAIN_TRANSFORM}`,
];
const notes = (d: string, t: string): [string, string] => [
  `${d} ${NOTES_DICTATION}`,
  `${t} ${NOTES_TRANSFORM}`,
];

const ROWS: Row[] = [
  [
    'vscode',
    'VS Code',
    ...code('The user is dictating into VS Code (code editor).', 'The selection lives in VS Code.'),
  ],
  [
    'cursor',
    'Cursor',
    ...code(
      'The user is dictating into Cursor (AI code editor).',
      'The selection lives in Cursor.',
    ),
  ],
  [
    'antigravity',
    'Antigravity',
    ...code(
      'The user is dictating into Antigravity (agentic code editor).',
      'The selection lives in Antigravity.',
    ),
  ],
  [
    'browser',
    'Chrome',
    ...plain(
      'The user is dictating into a Chrome text field (chat input, form, or document).',
      'The selection lives in a Chrome text field.',
    ),
  ],
  [
    'edge',
    'Edge',
    ...plain(
      'The user is dictating into a Microsoft Edge text field.',
      'The selection lives in a Microsoft Edge text field.',
    ),
  ],
  [
    'brave',
    'Brave',
    ...plain(
      'The user is dictating into a Brave text field.',
      'The selection lives in a Brave text field.',
    ),
  ],
  [
    'chatgpt',
    'ChatGPT',
    ...plain(
      'The user is dictating into a ChatGPT input box.',
      'The selection lives in a ChatGPT input box.',
    ),
  ],
  [
    'claude',
    'Claude',
    ...plain(
      'The user is dictating into a Claude input box.',
      'The selection lives in a Claude input box.',
    ),
  ],
  [
    'copilot',
    'Copilot',
    ...plain(
      'The user is dictating into a Microsoft Copilot input box.',
      'The selection lives in a Microsoft Copilot input box.',
    ),
  ],
  [
    'whatsapp',
    'WhatsApp',
    'The user is dictating into WhatsApp chat. Keep output short-message friendly: plain text, no markdown tables or headings, no email sign-off layout; single emoji only if dictated.',
    'The selection lives in WhatsApp chat. Keep the result short-message friendly: plain text, no markdown tables or headings unless explicitly asked.',
  ],
  [
    'discord',
    'Discord',
    ...plain('The user is dictating into Discord chat.', 'The selection lives in Discord chat.'),
  ],
  [
    'obsidian',
    'Obsidian',
    'The user is dictating into Obsidian (markdown notes). Markdown is welcome: use headings, lists, and code fences where natural; preserve [[wiki-links]] verbatim.',
    'The selection lives in Obsidian (markdown notes). Markdown is welcome where appropriate; preserve [[wiki-links]] verbatim and keep code fences intact.',
  ],
  [
    'terminal',
    'Terminal',
    'The user is dictating into a terminal. Output plain literal text only: no smart quotes or curly punctuation, no markdown, no trailing explanation, at most one trailing newline.',
    'The selection lives in a terminal. Output plain literal text only: no smart quotes, no markdown fences, no commentary; preserve commands character-for-character except what the instruction changes.',
  ],
  [
    'opencode',
    'OpenCode',
    ...code(
      'The user is dictating into OpenCode (AI coding tool).',
      'The selection lives in OpenCode.',
    ),
  ],
  [
    'perplexity',
    'Perplexity',
    ...plain(
      'The user is dictating into a Perplexity input box.',
      'The selection lives in a Perplexity input box.',
    ),
  ],
  [
    'telegram',
    'Telegram',
    ...plain('The user is dictating into Telegram chat.', 'The selection lives in Telegram chat.'),
  ],
  [
    'evernote',
    'Evernote',
    ...notes('The user is dictating into Evernote.', 'The selection lives in Evernote.'),
  ],
  [
    'onenote',
    'OneNote',
    ...notes('The user is dictating into OneNote.', 'The selection lives in OneNote.'),
  ],
  [
    'excel',
    'Excel',
    'The user is dictating into Excel. Output cell-friendly plain text: no markdown tables; preserve numbers, dates, and formulas character-for-character.',
    'The selection lives in Excel. Output cell-friendly plain text with no markdown tables; preserve numbers, dates, and formulas character-for-character except what the instruction changes.',
  ],
  [
    'outlook',
    'Outlook',
    'The user is dictating into Outlook email. Full email formatting applies: subject-aware greeting, body paragraphs, and sign-off when cues are present; smart punctuation is fine.',
    'The selection lives in Outlook email. Full email formatting applies: greeting, body paragraphs, and sign-off where appropriate.',
  ],
  [
    'powerpoint',
    'PowerPoint',
    'The user is dictating into PowerPoint. Output slide-friendly text: short lines and bullets, no markdown headings; one idea per line.',
    'The selection lives in PowerPoint. Keep the result slide-friendly: short lines and bullets, no markdown headings unless explicitly asked.',
  ],
  [
    'powerbi',
    'Power BI',
    'The user is dictating into Power BI. Preserve DAX formulas, measure names, and field names character-for-character; keep dictation as prose otherwise.',
    'The selection lives in Power BI. Preserve DAX formulas, measure names, and field names character-for-character except what the instruction changes.',
  ],
  [
    'slack',
    'Slack',
    ...plain('The user is dictating into Slack.', 'The selection lives in Slack.'),
  ],
  [
    'notepad',
    'Notepad',
    'The user is dictating into Notepad (plain text, no formatting). Output plain text only: no markdown, no smart quotes; preserve line breaks as dictated.',
    'The selection lives in Notepad (plain text). Output plain text only with no markdown; preserve line breaks and layout.',
  ],
  [
    'word',
    'Word',
    'The user is dictating into Microsoft Word. Full prose formatting applies: proper paragraphs, email greeting/body/sign-off layout when cues are present, smart punctuation is fine.',
    'The selection lives in Microsoft Word. Full prose formatting applies: paragraphs and email greeting/body/sign-off layout where appropriate.',
  ],
  ['generic', 'Generic', '', ''],
];

export const PROFILES: readonly AppProfile[] = Object.freeze(
  ROWS.map(([id, label, polishSuffix, f10Suffix]) =>
    Object.freeze({
      id,
      label,
      icon: `/app-icons/${id}.svg`,
      polishSuffix,
      f10Suffix,
    }),
  ),
);

const BY_ID = new Map(PROFILES.map((p) => [p.id, p]));
export const GENERIC_PROFILE: AppProfile = BY_ID.get('generic')!;

export function profileById(id: string | null | undefined): AppProfile {
  return (id && BY_ID.get(id)) || GENERIC_PROFILE;
}

// Executable names in table order (the substring rule depends on it).
const EXE_TABLE: ReadonlyArray<readonly [string, string]> = [
  ['opencode.exe', 'opencode'],
  ['cursor.exe', 'cursor'],
  ['code.exe', 'vscode'],
  ['chrome.exe', 'browser'],
  ['msedge.exe', 'edge'],
  ['brave.exe', 'brave'],
  ['firefox.exe', 'generic'],
  ['chatgpt.exe', 'chatgpt'],
  ['claude.exe', 'claude'],
  ['copilot.exe', 'copilot'],
  ['perplexity.exe', 'perplexity'],
  ['whatsapp.exe', 'whatsapp'],
  ['discord.exe', 'discord'],
  ['telegram.exe', 'telegram'],
  ['obsidian.exe', 'obsidian'],
  ['evernote.exe', 'evernote'],
  ['onenote.exe', 'onenote'],
  ['onenotem.exe', 'onenote'],
  ['windowsterminal.exe', 'terminal'],
  ['wt.exe', 'terminal'],
  ['powershell.exe', 'terminal'],
  ['pwsh.exe', 'terminal'],
  ['cmd.exe', 'terminal'],
  ['alacritty.exe', 'terminal'],
  ['wezterm.exe', 'terminal'],
  ['notepad++.exe', 'notepad'],
  ['notepad.exe', 'notepad'],
  ['winword.exe', 'word'],
  ['excel.exe', 'excel'],
  ['outlook.exe', 'outlook'],
  ['olk.exe', 'outlook'],
  ['powerpnt.exe', 'powerpoint'],
  ['pbidesktop.exe', 'powerbi'],
  ['slack.exe', 'slack'],
];

// Linux executables report no ".exe", and some applications have other
// names there; these join the exact rule only (the substring rule keeps the
// names above).
const LINUX_EXE_TABLE: ReadonlyArray<readonly [string, string]> = [
  ['google-chrome', 'browser'],
  ['google-chrome-stable', 'browser'],
  ['chromium', 'browser'],
  ['chromium-browser', 'browser'],
  ['chrome', 'browser'],
  ['microsoft-edge', 'edge'],
  ['microsoft-edge-stable', 'edge'],
  ['msedge', 'edge'],
  ['brave-browser', 'brave'],
  ['brave', 'brave'],
  ['gnome-terminal-server', 'terminal'],
  ['konsole', 'terminal'],
  ['xterm', 'terminal'],
  ['kitty', 'terminal'],
  ['wezterm-gui', 'terminal'],
  ['xfce4-terminal', 'terminal'],
  ['alacritty', 'terminal'],
  ['gnome-text-editor', 'notepad'],
  ['gedit', 'notepad'],
];

const EXACT = new Map<string, string>([
  ...EXE_TABLE.map(([name, id]) => [name, id] as [string, string]),
  ...EXE_TABLE.map(([name, id]) => [name.slice(0, -'.exe'.length), id] as [string, string]),
  ...LINUX_EXE_TABLE.map(([name, id]) => [name, id] as [string, string]),
]);

const TITLE_TABLE: ReadonlyArray<readonly [string, string]> = [
  ['outlook', 'outlook'],
  ['whatsapp', 'whatsapp'],
  ['onenote', 'onenote'],
  ['opencode', 'opencode'],
  ['telegram', 'telegram'],
  ['discord', 'discord'],
  ['slack', 'slack'],
  ['excel', 'excel'],
  ['powerpoint', 'powerpoint'],
  ['obsidian', 'obsidian'],
  ['evernote', 'evernote'],
  ['word', 'word'],
];

export function matchProfile(
  exe: string | null | undefined,
  title: string | null | undefined,
): AppProfile {
  const e = (exe ?? '').toLowerCase().trim();
  if (e) {
    const exact = EXACT.get(e);
    if (exact && exact !== 'generic') return profileById(exact);
    for (const [name, id] of EXE_TABLE) {
      if (id !== 'generic' && e.includes(name)) return profileById(id);
    }
  }
  const t = (title ?? '').toLowerCase();
  if (t) {
    for (const [text, id] of TITLE_TABLE) if (t.includes(text)) return profileById(id);
  }
  return GENERIC_PROFILE;
}

export function sendPillContext(profile: AppProfile | null): void {
  host
    .emitTo('pill', 'pill-context', {
      appId: profile?.id ?? null,
      icon: profile?.icon ?? null,
      label: profile?.label ?? null,
    })
    .catch(() => undefined);
}

/** The profile with the application it was matched for. */
export function withTarget(profile: AppProfile, target: TargetApp): AppProfile {
  return { ...profile, target };
}

/**
 * The last paste, for the clipboard's restore: its method (typing left the
 * clipboard alone) and, after a Shift+Insert, PRIMARY's text before it.
 */
export interface PasteDone {
  method: PasteMethod;
  text: string;
  savedPrimary: string | null;
}
let lastPaste: PasteDone | null = null;

/** The last paste's facts, once (the next restore takes them). */
export function takeLastPaste(): PasteDone | null {
  const done = lastPaste;
  lastPaste = null;
  return done;
}

// The user's rule for the target application, else the ordinary paste
// shortcut (a terminal gets the host's terminal form of it). A paste or a
// typing that fails leaves the text on the clipboard, for the user to paste.
// Completes with the method used.
export async function pasteText(profile: AppProfile, text: string): Promise<PasteMethod> {
  const rules = normalisePasteRules(usePageState.getState().settings.pasteRules);
  const { method, terminal } = pasteMethodFor(rules, profile.id, profile.target);
  let savedPrimary: string | null = null;
  if (method === 'shift_insert') {
    try {
      const primary = await host.primarySelection();
      if (primary.available) savedPrimary = primary.text;
    } catch {
      savedPrimary = null;
    }
  }
  lastPaste = null;
  try {
    await host.pasteTextBy(text, method, terminal);
  } catch (e) {
    await host.clipboardWriteText(text).catch(() => undefined);
    throw e;
  }
  lastPaste = { method, text, savedPrimary };
  return method;
}
