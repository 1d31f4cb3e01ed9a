// Helpers of the system tests that drive the main window's pages with page
// input (puppeteer's mouse and keyboard over the debugging port): opening a
// page from the sidebar, pressing a button by its text, waiting for text.

import { waitFor } from './proc.mjs';

/** Opens a page by its id through the sidebar. */
export async function openPage(page, id) {
  await waitFor(() => page.$(`nav button[data-page="${id}"]`).then(Boolean), {
    what: `the sidebar button of ${id}`,
  });
  await page.click(`nav button[data-page="${id}"]`);
  await waitFor(
    () => page.evaluate((p) => document.querySelector('main.content')?.dataset.page === p, id),
    { what: `page ${id} shown` },
  );
}

/**
 * Clicks the enabled button whose text (or accessible name) is `name`,
 * inside the element matching `scope` when given.
 */
export async function clickButton(page, name, scope = 'body') {
  const handle = await waitFor(
    async () => {
      const h = await page.evaluateHandle(
        (n, s) =>
          [...(document.querySelector(s)?.querySelectorAll('button') ?? [])].find(
            (b) =>
              !b.disabled && (b.textContent.trim() === n || b.getAttribute('aria-label') === n),
          ) ?? null,
        name,
        scope,
      );
      return h.asElement();
    },
    { what: `an enabled button "${name}" in ${scope}` },
  );
  await handle.click();
}

/** Waits until `text` shows in the element matching `scope`. */
export function waitText(page, text, scope = 'body', timeoutMs = 10000) {
  return waitFor(
    () =>
      page.evaluate(
        (t, s) => document.querySelector(s)?.textContent.includes(t) ?? false,
        text,
        scope,
      ),
    { timeoutMs, what: `"${text}" in ${scope}` },
  );
}

/** The CSS selector of a page section (card) by its accessible name. */
export const region = (name) => `section[aria-label="${name}"]`;

/**
 * Clicks an element after scrolling it into view and letting the scroll
 * settle, so that the scroll does not land after the click (a scroll closes
 * popups such as the model picker).
 */
export async function clickSettled(page, selector) {
  const el = await page.waitForSelector(selector);
  await el.evaluate((e) => e.scrollIntoView({ block: 'center' }));
  await new Promise((r) => setTimeout(r, 150));
  await el.click();
}
