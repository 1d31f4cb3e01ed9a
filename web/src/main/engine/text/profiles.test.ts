import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { matchProfile, PROFILES, profileById } from './profiles';

describe('matchProfile', () => {
  it.each([
    ['Code.exe', '', 'vscode'],
    ['vscode.exe', '', 'vscode'],
    ['firefox.exe', 'Inbox - Outlook', 'outlook'],
    ['firefox.exe', 'Mozilla Firefox', 'generic'],
    ['unknown', 'Password manager', 'word'],
    ['', '', 'generic'],
    [null, null, 'generic'],
    // Linux names: no ".exe", and the applications' own names.
    ['code', '', 'vscode'],
    ['slack', '', 'slack'],
    ['obsidian', '', 'obsidian'],
    ['google-chrome', '', 'browser'],
    ['chromium', '', 'browser'],
    ['microsoft-edge', '', 'edge'],
    ['brave-browser', '', 'brave'],
    ['gnome-terminal-server', '', 'terminal'],
    ['konsole', '', 'terminal'],
    ['xterm', 'vim notes.txt - word', 'terminal'],
    ['kitty', '', 'terminal'],
    ['wezterm-gui', '', 'terminal'],
    ['firefox', 'Slack | general', 'slack'],
  ])('%s / %s → %s', (exe, title, id) => {
    expect(matchProfile(exe, title).id).toBe(id);
  });

  it('never selects antigravity, which exists for stored records only', () => {
    expect(matchProfile('antigravity', 'Antigravity').id).toBe('generic');
    expect(profileById('antigravity').label).toBe('Antigravity');
    expect(profileById('nope').id).toBe('generic');
  });

  it('has the 26 profiles with their icons', () => {
    expect(PROFILES).toHaveLength(26);
    expect(PROFILES.every((p) => p.icon === `/app-icons/${p.id}.svg`)).toBe(true);
    expect(profileById('slack').polishSuffix).toBe(
      'The user is dictating into Slack. Keep output as plain single-block text: no markdown tables, no headings; URLs stay on one line.',
    );
  });

  it('has an SVG badge in the served assets for every profile', () => {
    const publicDir = fileURLToPath(new URL('../../../../public', import.meta.url));
    for (const p of PROFILES) {
      const file = `${publicDir}${p.icon}`;
      expect(existsSync(file), file).toBe(true);
      expect(readFileSync(file, 'utf8'), file).toMatch(/^<svg [^>]*viewBox="[^"]+"/);
    }
  });
});
