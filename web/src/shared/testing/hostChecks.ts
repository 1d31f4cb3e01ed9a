// The host's refusals before it runs a command, for the fake host of the
// page tests: an unknown command, a window the command is not open to, and
// arguments of the wrong type. Which commands exist, who may call them and
// what each argument is come from the host's own catalogue file, so a page
// call the real host would refuse fails a page test too. The error texts
// are the host's.
import catalogue from '../../../../host/core/catalogue.json';

export type WindowLabel = 'main' | 'overlay' | 'pill';

interface ArgEntry {
  name: string;
  type: string;
}
interface CommandEntry {
  name: string;
  args: ArgEntry[];
  windows?: string[];
}

const COMMANDS = new Map<string, CommandEntry>(
  (catalogue.commands as CommandEntry[]).map((c) => [c.name, c]),
);
// An entry without a window list is the main window's alone.
const DEFAULT_WINDOWS = ['main'];
// Argument types that may be left out.
const OPTIONAL = new Set(['NumberOrNull', 'Any', 'OptionalBoolean']);

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const isU32 = (v: unknown) =>
  typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 0xffff_ffff;

function bindingError(b: unknown): string {
  if (!isObject(b)) return 'expected an object';
  if (!isU32(b.vk)) return '`vk` must be an unsigned 32-bit integer';
  for (const flag of ['ctrl', 'alt', 'shift', 'win']) {
    if (typeof b[flag] !== 'boolean') return `\`${flag}\` must be a boolean`;
  }
  if (b.scanCode !== undefined && b.scanCode !== null && !isU32(b.scanCode))
    return '`scanCode` must be an unsigned 32-bit integer or null';
  return '';
}

// '' when `v` is a value of the catalogue's type `type`.
function valueError(type: string, v: unknown): string {
  switch (type) {
    case 'String':
      return typeof v === 'string' ? '' : 'expected a string';
    case 'Boolean':
    case 'OptionalBoolean':
      return typeof v === 'boolean' ? '' : 'expected a boolean';
    case 'Number':
      return typeof v === 'number' ? '' : 'expected a number';
    case 'NumberOrNull':
      return typeof v === 'number' || v === null ? '' : 'expected a number or null';
    case 'Any':
      return '';
    case 'Hotkeys': {
      if (!isObject(v)) return 'expected an object';
      for (const k of ['transcribe', 'askAi', 'transform']) {
        if (!(k in v)) return `missing \`${k}\``;
        const e = bindingError(v[k]);
        if (e) return `\`${k}\`: ${e}`;
      }
      return '';
    }
    case 'ChatMessages':
      if (!Array.isArray(v)) return 'expected an array';
      return v.every(
        (m) => isObject(m) && typeof m.role === 'string' && typeof m.content === 'string',
      )
        ? ''
        : 'each message must have string `role` and `content`';
    default:
      // A type the catalogue gained since: teach this file, do not let it pass.
      throw new Error(`the fake host does not know the argument type ${type}`);
  }
}

/**
 * The host's error text for `command` called from `window` with `args` (as
 * they arrive: after the trip through JSON), or null when the host would run it.
 */
export function hostRefusal(command: string, window: WindowLabel, args: unknown): string | null {
  const entry = COMMANDS.get(command);
  if (!entry) return `command ${command} not found`;
  if (!(entry.windows ?? DEFAULT_WINDOWS).includes(window))
    return `command ${command} is not available to the ${window} window`;
  if (args !== null && args !== undefined && !isObject(args))
    return `invalid arguments for command \`${command}\`: expected an object`;
  const given = isObject(args) ? args : {};
  for (const a of entry.args) {
    if (!(a.name in given)) {
      if (OPTIONAL.has(a.type)) continue;
      return `invalid args \`${a.name}\` for command \`${command}\`: missing required key`;
    }
    const e = valueError(a.type, given[a.name]);
    if (e) return `invalid args \`${a.name}\` for command \`${command}\`: ${e}`;
  }
  return null;
}
