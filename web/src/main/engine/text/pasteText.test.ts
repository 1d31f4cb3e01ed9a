// The paste step against the fake host: the rule's method reaches
// paste_text; after a Shift+Insert PRIMARY is put back with the clipboard;
// typing leaves the clipboard alone and has nothing to restore.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings } from '../../data/settings';
import { restoreClipboardAfterPaste } from '../session/ops';
import { pasteText, profileById, withTarget } from './profiles';

let fake: FakeHost;
let primary: string | null;

beforeEach(() => {
  fake = installFakeHost();
  primary = 'selected before';
  fake.handlers.set('primary_selection', () => ({
    available: true,
    text: primary,
    fromFront: false,
  }));
  fake.handlers.set('primary_write_text', (a) => {
    primary = a.text as string;
    return null;
  });
  fake.handlers.set('clipboard_read_count', () => 1);
  usePageState.setState({
    ...initialPageStateData(),
    settings: {
      ...defaultSettings(),
      pasteRules: [
        { app: 'xterm', method: 'shift_insert' },
        { app: 'keepassxc', method: 'type' },
      ],
    },
  });
});
afterEach(() => fake.uninstall());

const target = (exe: string, profile = 'generic') =>
  withTarget(profileById(profile), { exe, windowClass: '' });

describe('pasteText', () => {
  it('Shift+Insert puts the text in PRIMARY too; the restore puts both back', async () => {
    fake.clipboard = 'mine';
    fake.handlers.set('paste_text', (a) => {
      fake.clipboard = a.text as string;
      primary = a.text as string;
      return null;
    });
    await pasteText(target('xterm', 'terminal'), 'git status');
    expect(fake.callsOf('paste_text')[0].args).toEqual({
      text: 'git status',
      method: 'shift_insert',
      terminal: false,
    });
    await restoreClipboardAfterPaste('mine', 'git status');
    expect(fake.clipboard).toBe('mine');
    expect(primary).toBe('selected before');
  });

  it('a PRIMARY the user changed meanwhile is left as it is', async () => {
    fake.handlers.set('paste_text', () => {
      primary = 'chosen later';
      return null;
    });
    await pasteText(target('xterm'), 'ls');
    await restoreClipboardAfterPaste('mine', 'ls');
    expect(fake.callsOf('primary_write_text')).toEqual([]);
  });

  it('typing leaves the clipboard alone, and a failed typing leaves the text there', async () => {
    fake.clipboard = 'mine';
    await pasteText(target('keepassxc'), 's3cret phrase');
    expect(fake.callsOf('paste_text')[0].args.method).toBe('type');
    const start = Date.now();
    await restoreClipboardAfterPaste('mine', 's3cret phrase');
    expect(Date.now() - start).toBeLessThan(100); // nothing to wait for
    expect(fake.clipboardWrites()).toEqual([]);

    fake.failures.set('paste_text', 'Typing text is not supported on this desktop');
    await expect(pasteText(target('keepassxc'), 'again')).rejects.toThrow(
      'Typing text is not supported on this desktop',
    );
    expect(fake.clipboard).toBe('again');
  });
});
