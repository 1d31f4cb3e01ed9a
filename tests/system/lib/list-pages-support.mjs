// Helpers of the list pages' system tests and benchmark: stores of generated
// records, real pointer clicks on page elements (the element's box plus the
// window's origin, clicked through XTest), the sidebar, and the text of the
// page shown.

import { randomUUID } from 'node:crypto';
import { sleep, waitFor } from './proc.mjs';

const APPS = ['slack', 'vscode', 'word', 'browser', 'outlook', 'obsidian', 'generic', 'excel'];
const COMMON = (
  'the a to and of in is it that for on with as this be at we you are have i not but so can ' +
  'will just about please send me tomorrow today meeting project plan review team notes call ' +
  'email draft update client budget report schedule next week friday monday thanks hello ' +
  'could would should need think know want make sure quick follow up agenda deadline café résumé'
).split(' ');

function prng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/**
 * Deterministic records, newest first, spread over the last `days` days:
 * { transcriptions, aiSessions, transforms }.
 */
export function generateRecords({
  transcriptions = 0,
  sessions = 0,
  transforms = 0,
  days = 400,
  now = Date.now(),
  seed = 7,
} = {}) {
  const rnd = prng(seed);
  const syll = ['ka', 'lo', 'mi', 'ter', 'son', 'ra', 'vel', 'din', 'quo', 'bre', 'stan', 'ix'];
  const rare = Array.from({ length: 4000 }, () => {
    let w = '';
    for (let j = 0, k = 2 + Math.floor(rnd() * 3); j < k; j++)
      w += syll[Math.floor(rnd() * syll.length)];
    return w;
  });
  const sentence = (min, max) => {
    const n = min + Math.floor(rnd() * (max - min));
    const words = [];
    for (let i = 0; i < n; i++)
      words.push(
        rnd() < 0.8
          ? COMMON[Math.floor(rnd() * COMMON.length)]
          : rare[Math.floor(rnd() * rare.length)],
      );
    const s = words.join(' ');
    return `${s[0].toUpperCase()}${s.slice(1)}.`;
  };
  const span = days * 86_400_000;
  const times = (n) =>
    Array.from({ length: n }, () => now - Math.floor(rnd() * span)).sort((a, b) => b - a);

  const tTimes = times(transcriptions);
  const out = {
    transcriptions: tTimes.map((timestamp) => ({
      id: randomUUID(),
      text: sentence(6, rnd() < 0.1 ? 80 : 30),
      timestamp,
      app: APPS[Math.floor(rnd() * APPS.length)],
    })),
    aiSessions: times(sessions).map((timestamp) => {
      const turns = rnd() < 0.7 ? 1 : 2 + Math.floor(rnd() * 3);
      const messages = [];
      for (let i = 0; i < turns; i++) {
        messages.push({
          id: randomUUID(),
          role: 'user',
          content: sentence(5, 15),
          timestamp,
        });
        messages.push({
          id: randomUUID(),
          role: 'assistant',
          content: `${sentence(20, 60)}\n\n${sentence(10, 40)}`,
          timestamp,
        });
      }
      return {
        id: randomUUID(),
        model: 'openai/gpt-oss-120b',
        timestamp,
        continuous: turns > 1,
        messages,
      };
    }),
    transforms: times(transforms).map((timestamp) => ({
      id: randomUUID(),
      originalText: sentence(10, 40),
      instruction: sentence(3, 8),
      resultText: sentence(10, 40),
      timestamp,
      model: 'openai/gpt-oss-20b',
      app: APPS[Math.floor(rnd() * APPS.length)],
    })),
  };
  return out;
}

/** Settings of a user past the onboarding. */
export const ONBOARDED = {
  onboardingDone: true,
  legalAcceptedVersion: '1.0.0',
  name: 'Test',
};

/** The centre of the first element matching `selector` (and `text`, if given) in the page, in CSS px. */
export async function elementCentre(page, selector, text) {
  return waitFor(
    () =>
      page.evaluate(
        (sel, txt) => {
          const el = [...document.querySelectorAll(sel)].find(
            (e) => txt === undefined || e.textContent.trim() === txt,
          );
          if (!el) return null;
          el.scrollIntoView({ block: 'nearest' });
          const r = el.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) return null;
          return {
            x: r.x + r.width / 2,
            y: r.y + r.height / 2,
            dpr: window.devicePixelRatio,
          };
        },
        selector,
        text,
      ),
    {
      timeoutMs: 10000,
      intervalMs: 100,
      what: `${selector} ${text ?? ''} in the page`,
    },
  );
}

/** Clicks an element of the main window with the real pointer (XTest). */
export async function clickElement(world, app, win, selector, text) {
  const c = await elementCentre(app.pages.main, selector, text);
  const g = await world.x.geometry(win);
  await world.x.click(Math.round(g.x + c.x * c.dpr), Math.round(g.y + c.y * c.dpr));
}

/** Types text with XTest into whatever has the keyboard focus. */
export async function typeText(world, text) {
  await world.x.xdotool('type', '--delay', '40', text);
}

/** The title of the page shown in the main window. */
export const pageTitle = (app) =>
  app.pages.main.evaluate(() => document.querySelector('.page h1')?.textContent ?? null);

export async function waitPage(app, title) {
  await waitFor(async () => (await pageTitle(app)) === title, {
    timeoutMs: 10000,
    intervalMs: 50,
    what: `the ${title} page`,
  });
  await sleep(100);
}

/** The texts of the rows listed on the page shown. */
export const listedTexts = (app) =>
  app.pages.main.evaluate(() =>
    [...document.querySelectorAll('.page [role="listitem"]')].map((r) => r.textContent),
  );
