// An in-memory stand-in for the host bridge (window.__corvane) for page unit
// tests: store files, vault, clipboard and autostart behave like the host's,
// every call is recorded, and tests fire host events themselves. Like the
// host it refuses a call from a window the command is not open to, or with
// arguments of the wrong type (hostChecks.ts); a refused call also fails the
// test that made it (setup.ts), even when the page swallowed the error.
import { hostRefusal, type WindowLabel } from './hostChecks';

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeHost {
  calls: FakeCall[];
  stores: Map<string, Record<string, unknown>>;
  saved: Map<string, Record<string, unknown>>;
  vault: Map<string, string>;
  clipboard: string | null;
  autostart: boolean;
  // Kept failed dictations by name, as the host's failed-clips folder holds them.
  clips: Map<string, Record<string, unknown>>;
  // command → error text: that command rejects with it.
  failures: Map<string, string>;
  // Extra command handlers (return undefined to fall through).
  handlers: Map<string, (args: Record<string, unknown>) => unknown>;
  // The host's error texts of the calls it refused; a test that expects a
  // refusal takes it out of this list.
  refusals: string[];
  fire(event: string, payload: unknown): void;
  callsOf(command: string): FakeCall[];
  // The texts put on the clipboard, in order: writes and pastes through it.
  clipboardWrites(): unknown[];
  uninstall(): void;
}

let installed: FakeHost | null = null;

/** The refusals of the fake host last installed, taken out of its list. */
export function takeRefusals(): string[] {
  return installed ? installed.refusals.splice(0) : [];
}

/** `window`: the page the tests play, whose calls the host checks. */
export function installFakeHost(window: WindowLabel = 'main'): FakeHost {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const clone = <T>(v: T): T => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
  const fake: FakeHost = {
    calls: [],
    stores: new Map(),
    saved: new Map(),
    vault: new Map(),
    clipboard: '',
    autostart: false,
    clips: new Map(),
    failures: new Map(),
    handlers: new Map(),
    refusals: [],
    fire(event, payload) {
      for (const cb of listeners.get(event) ?? []) cb(clone(payload));
    },
    callsOf(command) {
      return fake.calls.filter((c) => c.command === command);
    },
    clipboardWrites() {
      return fake.calls
        .filter(
          (c) =>
            c.command === 'clipboard_write_text' ||
            (c.command === 'paste_text' && c.args.method !== 'type'),
        )
        .map((c) => c.args.text);
    },
    uninstall() {
      delete (globalThis as Record<string, unknown>).__corvane;
    },
  };
  const store = (path: unknown) => {
    const p = String(path);
    if (!fake.stores.has(p)) fake.stores.set(p, clone(fake.saved.get(p) ?? {}));
    return fake.stores.get(p)!;
  };
  const run = (command: string, a: Record<string, unknown>): unknown => {
    const extra = fake.handlers.get(command)?.(a);
    if (extra !== undefined) return extra;
    switch (command) {
      case 'store_load':
        store(a.path);
        return null;
      case 'store_get': {
        const s = store(a.path);
        if (!((a.key as string) in s)) return null;
        const value = clone(s[a.key as string]);
        if (!Array.isArray(value) || (a.start == null && a.count == null)) return value;
        const from = (a.start as number | null) ?? 0;
        return value.slice(from, from + ((a.count as number | null) ?? value.length));
      }
      case 'store_set':
        store(a.path)[a.key as string] = clone(a.value);
        return null;
      case 'store_splice': {
        const list = store(a.path)[a.key as string];
        if (!Array.isArray(list) || list.length !== a.length || !Array.isArray(a.items))
          throw `the list ${String(a.key)} is not the one the change was made to`;
        list.splice(a.start as number, a.deleteCount as number, ...clone(a.items));
        return null;
      }
      case 'store_delete':
        return delete store(a.path)[a.key as string];
      case 'store_clear':
        fake.stores.set(String(a.path), {});
        return null;
      case 'store_save':
        fake.saved.set(String(a.path), clone(store(a.path)));
        return null;
      case 'store_entries':
        return clone(store(a.path));
      case 'secret_get':
        return fake.vault.get(a.account as string) ?? null;
      case 'secret_set':
        fake.vault.set(a.account as string, a.secret as string);
        return null;
      case 'secret_delete':
        fake.vault.delete(a.account as string);
        return null;
      case 'clipboard_read_text':
        return fake.clipboard;
      case 'clipboard_write_text':
        fake.clipboard = a.text as string;
        return null;
      case 'paste_text':
        if (a.method !== 'type') fake.clipboard = a.text as string;
        return null;
      case 'primary_selection':
        return { available: false, text: null, fromFront: false };
      case 'autostart_enable':
        fake.autostart = true;
        return null;
      case 'autostart_disable':
        fake.autostart = false;
        return null;
      case 'autostart_is_enabled':
        return fake.autostart;
      case 'emit':
        fake.fire(a.event as string, a.payload);
        return null;
      case 'failed_clip_save':
        fake.clips.set(a.name as string, clone(a));
        return null;
      case 'failed_clip_list':
        return [...fake.clips.values()]
          .map((c) => Object.fromEntries(Object.entries(c).filter(([k]) => k !== 'audio')))
          .sort((x, y) => (y.time as number) - (x.time as number));
      case 'failed_clip_read': {
        const clip = fake.clips.get(a.name as string);
        if (!clip) throw 'no such clip';
        return clone(clip);
      }
      case 'failed_clip_delete':
        return fake.clips.delete(a.name as string);
      case 'wipe_data_folder':
        fake.stores.clear();
        fake.saved.clear();
        fake.clips.clear();
        return null;
      default:
        return null;
    }
  };
  (globalThis as Record<string, unknown>).__corvane = {
    invoke: async (command: string, args?: Record<string, unknown>) => {
      const a = clone(args ?? {});
      fake.calls.push({ command, args: a });
      const refusal = hostRefusal(command, window, a);
      if (refusal !== null) {
        fake.refusals.push(refusal);
        throw refusal;
      }
      const failure = fake.failures.get(command);
      if (failure !== undefined) throw failure;
      return run(command, a);
    },
    listen: async (event: string, cb: (p: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)!.delete(cb);
    },
  };
  installed = fake;
  return fake;
}
