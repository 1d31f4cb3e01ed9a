// Helpers of the Assistant system tests and benchmark: answers streamed by
// the fake providers in many small pieces, the overlay page read from
// outside, and the overlay window's place on the screen.

import { waitFor } from './lib/index.mjs';
import { CHAT_PATH, STT_PATH, readStore } from './lib/dictation-support.mjs';

export { CHAT_PATH, STT_PATH };

/** An answer holding reasoning, a fenced code block, a table, inline and display math. */
export const RICH_ANSWER = [
  '<think>The user wants secret reasoning spelled out first.</think>',
  'Here is the plan.\n\n',
  '```python\ndef add(a, b):\n    return a + b\n```\n\n',
  '| Name | Value |\n|---|---|\n| alpha | 1 |\n| beta | 2 |\n\n',
  'Euler: $e^{i\\pi}+1=0$ and the area:\n\n',
  '$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n',
].join('');

/** Cuts text into pieces of about `size` characters. */
export function pieces(text, size = 6) {
  const out = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out;
}

const chunkOf = (content) => ({ choices: [{ index: 0, delta: { content } }] });

/** An SSE script entry streaming `text` in small pieces, `delayMs` apart. */
export function streamedAnswer(
  text,
  { size = 6, delayMs = 25, failAfter = null, gateAt = null, gate = 'half' } = {},
) {
  const parts = pieces(text, size);
  const sse = [];
  parts.forEach((p, i) => {
    if (failAfter !== null && i === failAfter) sse.push({ delayMs: 100 }, { destroy: true });
    if (gateAt !== null && i === gateAt) sse.push({ waitFor: gate });
    sse.push(chunkOf(p));
    if (delayMs) sse.push({ delayMs });
  });
  if (failAfter === null) sse.push('[DONE]');
  return { path: CHAT_PATH, sse };
}

/** Lets a stream waiting at `{ waitFor: gate }` go on. */
export async function releaseGate(fp, gate) {
  const r = await fetch(`${fp.origin}/__control/release`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ gate }),
    signal: AbortSignal.timeout(10000),
  });
  if (!r.ok) throw new Error(`fake control release: ${r.status}`);
}

/** One question: its transcript and its streamed answer. */
export const question = (fake, transcript, answer, opts) =>
  fake.script([{ path: STT_PATH, json: { text: transcript } }, streamedAnswer(answer, opts)]);

/** The overlay's messages as [label, text], its view and switches. */
export function readOverlay(app) {
  return app.pages.overlay.evaluate(() => ({
    messages: [...document.querySelectorAll('.overlay-msg')].map((m) => [
      m.querySelector('.overlay-msg-label')?.textContent,
      m.querySelector('.overlay-msg-text')?.textContent,
    ]),
    history: !!document.querySelector('.overlay-history'),
    sessions: [...document.querySelectorAll('.overlay-history-item-title')].map(
      (e) => e.textContent,
    ),
    chat: document.querySelector('.overlay-chat-button')?.textContent,
  }));
}

/** The stored chat sessions (newest first), or [] before any. */
export const storedSessions = (world) => readStore(world)?.aiSessions ?? [];

/** Waits until the store file holds `count` sessions. */
export function waitSessions(world, count, what = `${count} stored sessions`) {
  return waitFor(
    () => {
      const list = storedSessions(world);
      return list.length === count ? list : null;
    },
    { timeoutMs: 20000, what },
  );
}

/** Root coordinates of the centre of `selector` in the overlay page. */
export async function overlayPoint(app, x, overlayWindow, selector, { dx = 0, dy = 0 } = {}) {
  const g = await x.geometry(overlayWindow);
  const r = await app.pages.overlay.evaluate((sel) => {
    const b = document.querySelector(sel).getBoundingClientRect();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  }, selector);
  return { x: Math.round(g.x + r.x + dx), y: Math.round(g.y + r.y + dy) };
}

/** Presses the left button at `from`, moves in steps to `to`, releases. */
export async function pointerDrag(x, from, to, { steps = 12, stepMs = 30 } = {}) {
  await x.xdotool('mousemove', from.x, from.y);
  await new Promise((r) => setTimeout(r, 150));
  await x.xdotool('mousedown', 1);
  await new Promise((r) => setTimeout(r, 150));
  for (let i = 1; i <= steps; i++) {
    const px = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const py = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await x.xdotool('mousemove', px, py);
    await new Promise((r) => setTimeout(r, stepMs));
  }
  await new Promise((r) => setTimeout(r, 150));
  await x.xdotool('mouseup', 1);
}
