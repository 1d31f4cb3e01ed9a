import { describe, expect, it } from 'vitest';
import catalogue from '../../../../host/core/catalogue.json';
import { hostRefusal } from './hostChecks';

const binding = { vk: 119, ctrl: false, alt: false, shift: false, win: false };

describe("the fake host's refusals", () => {
  it.each([
    ['store_get', 'main', { path: 'a.json', key: 'k' }, null],
    [
      'store_get',
      'overlay',
      { path: 'a.json', key: 'k' },
      'command store_get is not available to the overlay window',
    ],
    ['clipboard_write_text', 'pill', { text: 'x' }, null],
    ['no_such_command', 'main', {}, 'command no_such_command not found'],
    [
      'store_get',
      'main',
      { path: 'a.json' },
      'invalid args `key` for command `store_get`: missing required key',
    ],
    [
      'store_splice',
      'main',
      { path: 'a', key: 'k', start: '1', deleteCount: 0, items: [], length: 0 },
      'invalid args `start` for command `store_splice`: expected a number',
    ],
    ['simulate_paste', 'main', {}, null],
    [
      'simulate_paste',
      'main',
      { terminal: 'yes' },
      'invalid args `terminal` for command `simulate_paste`: expected a boolean',
    ],
    ['set_overlay_layout', 'overlay', { position: 'left', free: false, x: null }, null],
    [
      'overlay_sync_chat',
      'main',
      { continuous: true, messages: [{ role: 'user' }] },
      'invalid args `messages` for command `overlay_sync_chat`: each message must have string `role` and `content`',
    ],
    [
      'set_hotkeys',
      'main',
      { hotkeys: { transcribe: binding, askAi: binding, transform: binding } },
      null,
    ],
    [
      'set_hotkeys',
      'main',
      { hotkeys: { transcribe: binding, askAi: { ...binding, vk: -1 }, transform: binding } },
      'invalid args `hotkeys` for command `set_hotkeys`: `askAi`: `vk` must be an unsigned 32-bit integer',
    ],
  ] as const)('%s from the %s window with %j', (command, window, args, refusal) => {
    expect(hostRefusal(command, window, args)).toBe(refusal);
  });

  // A type the catalogue gains must be taught to the fake, not waved through.
  it('knows every argument type of the catalogue', () => {
    for (const c of catalogue.commands) {
      const wrong = Object.fromEntries(c.args.map((a) => [a.name, []]));
      expect(() => hostRefusal(c.name, 'main', wrong)).not.toThrow();
    }
  });
});
