import { afterEach, describe, expect, it } from 'vitest';
import catalogue from '../../../host/core/catalogue.json';
import { COMMANDS, HOST_EVENTS, PAGE_EVENTS } from './host';

interface Recorded {
  command: string;
  args: Record<string, unknown> | undefined;
}

function fakeBridge(answer: (r: Recorded) => Promise<unknown>) {
  const calls: Recorded[] = [];
  (globalThis as Record<string, unknown>).__corvane = {
    invoke: (command: string, args?: Record<string, unknown>) => {
      const r = { command, args };
      calls.push(r);
      return answer(r);
    },
    listen: async () => () => undefined,
  };
  return calls;
}

const sample: Record<string, unknown> = {
  String: 'x',
  Boolean: true,
  OptionalBoolean: false,
  Number: 1,
  NumberOrNull: 2,
  Any: { a: 1 },
  Hotkeys: {},
  ChatMessages: [],
};

describe('typed host bridge', () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).__corvane;
  });

  it('lists exactly the commands of the host catalogue', () => {
    expect(Object.keys(COMMANDS).sort()).toEqual(catalogue.commands.map((c) => c.name).sort());
  });

  it('lists every event the host emits', () => {
    expect([...HOST_EVENTS].sort()).toEqual([...catalogue.hostEvents].sort());
  });

  it('lists the page events of the host catalogue with their senders and receivers', () => {
    const route = (r: { from: readonly string[]; to: readonly string[] }) => ({
      from: [...r.from].sort(),
      to: [...r.to].sort(),
    });
    expect(
      Object.fromEntries(Object.entries(PAGE_EVENTS).map(([name, r]) => [name, route(r)])),
    ).toEqual(Object.fromEntries(catalogue.pageEvents.map((e) => [e.name, route(e)])));
  });

  it('sends each command under its host name with the catalogue argument keys', async () => {
    const calls = fakeBridge(async () => null);
    for (const spec of catalogue.commands) {
      const fn = COMMANDS[spec.name as keyof typeof COMMANDS] as (
        ...a: unknown[]
      ) => Promise<unknown>;
      if (spec.name === 'set_overlay_layout') {
        await fn({ position: 'left', free: false, x: null, y: null, width: null, height: null });
      } else if (spec.name === 'failed_clip_save') {
        const clip = { name: 'c1', time: 1, profile: 'generic', durationMs: 900, mimeType: 'm' };
        await fn({ ...clip, audio: 'AA==', extra: true });
      } else {
        await fn(...spec.args.map((a) => sample[a.type]));
      }
      const last = calls[calls.length - 1];
      expect(last.command).toBe(spec.name);
      expect(Object.keys(last.args ?? {}).sort()).toEqual(spec.args.map((a) => a.name).sort());
    }
  });

  it('rejects with an Error that carries the host error string', async () => {
    fakeBridge(async () => {
      throw 'pill window not found';
    });
    await expect(COMMANDS.set_pill_state('idle')).rejects.toThrow('pill window not found');
  });

  it('sends only role and content of chat messages', async () => {
    const calls = fakeBridge(async () => null);
    await COMMANDS.overlay_sync_chat(true, [
      { role: 'user', content: 'hi', extra: 1 } as unknown as { role: string; content: string },
    ]);
    expect(calls[0].args).toEqual({
      continuous: true,
      messages: [{ role: 'user', content: 'hi' }],
    });
  });
});
