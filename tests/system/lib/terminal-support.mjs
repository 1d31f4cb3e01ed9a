// A real terminal emulator for the system tests: xfce4-terminal (VTE), or
// xterm (no copy shortcut; it pastes PRIMARY with Shift+Insert), running
// a long-lived program that reads its terminal the way an interactive tool
// does (no line buffering, signals on). The program writes every byte it
// receives to a log file, echoes it on screen, and logs "<SIGINT>" before it
// dies if Control+C ever reaches it as an interrupt.

import fs from 'node:fs';
import path from 'node:path';
import { sleep, waitFor } from './proc.mjs';
import { focusWindow } from './keys-support.mjs';

const READER = String.raw`
import os, signal, sys, tty
log = open(sys.argv[1], "ab", buffering=0)
def interrupted(sig, frame):
    log.write(b"<SIGINT>")
    os._exit(130)
signal.signal(signal.SIGINT, interrupted)
tty.setcbreak(0)
# The line to highlight stands alone on the first row; input follows below.
os.write(1, ("\x1b[2J\x1b[H" + sys.argv[2] + "\r\n\r\n> ").encode())
log.write(b"<ready>")
while True:
    data = os.read(0, 4096)
    if not data:
        break
    log.write(data)
    os.write(1, data.replace(b"\r", b"\r\n"))
`;

export const TERMINAL_TITLE = 'Corvane Test Terminal';

/**
 * Starts xfce4-terminal (or `emulator: 'xterm'`) in `world` running the
 * reader, with `line` printed on its first row. Returns { id, log(), bytes(),
 * waitLog(text), focus(), close(), selectFirstLine() }.
 */
export async function startTerminal(
  world,
  { line = '', name = 'terminal', emulator = 'xfce4-terminal' } = {},
) {
  const dir = fs.mkdtempSync(path.join(world.home.root, `${name}-`));
  const logFile = path.join(dir, 'received.log');
  const script = path.join(dir, 'reader.py');
  fs.writeFileSync(script, READER);
  fs.writeFileSync(logFile, '');
  const command = ['/usr/bin/python3', script, logFile, line]
    .map((a) => `'${a.replaceAll("'", "'\\''")}'`)
    .join(' ');
  const proc =
    emulator === 'xterm'
      ? world.start(name, 'xterm', [
          '-geometry',
          '80x12+100+100',
          '-title',
          TERMINAL_TITLE,
          '-xrm',
          'XTerm*allowTitleOps: false',
          '-e',
          '/bin/sh',
          '-c',
          command,
        ])
      : world.start(name, 'xfce4-terminal', [
          '--disable-server',
          '--hide-menubar',
          '--hide-toolbar',
          '--hide-scrollbar',
          '--geometry',
          '80x12+100+100',
          '--title',
          TERMINAL_TITLE,
          '--command',
          command,
        ]);
  const id = await world.x.findWindow(TERMINAL_TITLE);
  await world.x.waitMapped(id);
  const bytes = () => fs.readFileSync(logFile);
  await waitFor(() => bytes().includes('<ready>'), {
    what: 'the terminal program to start',
  });
  const received = () => bytes().toString('latin1').replace('<ready>', '');
  return {
    id,
    proc,
    /** Everything the program has read from its terminal (latin1, one char per byte). */
    received,
    waitReceived: (text, timeoutMs = 15000) =>
      waitFor(() => received().includes(text), {
        timeoutMs,
        what: `the terminal program to receive ${JSON.stringify(text)} (has ${JSON.stringify(received())})`,
      }),
    focus: () => focusWindow(world.x, id),
    /** Highlights the first row with a triple click, as a user selects a line. */
    async selectFirstLine() {
      const g = await world.x.geometry(id);
      await world.x.xdotool('mousemove', String(g.x + 40), String(g.y + 8));
      await world.x.xdotool('click', '--repeat', '3', '--delay', '80', '1');
      await sleep(200);
    },
    async close() {
      await proc.stop('SIGTERM', 2000);
    },
  };
}
