// The accessibility rules engine (axe-core) run inside the app's own pages:
// its source is evaluated over the debugging port (the pages' content
// security policy does not apply to the debugger), then axe.run() audits the
// document as the real engine lays it out and paints it, colours included.

import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(
  require.resolve("axe-core/axe.min.js"),
  "utf8",
);

/** Impacts that fail the audit; the others are reported for a reader. */
export const BLOCKING = new Set(["serious", "critical"]);

/**
 * Audits a puppeteer page and returns one finding per element and rule:
 * { screen, rule, impact, target, summary, help }.
 */
export async function auditPage(page, screen) {
  // Colours are measured as painted: fades and slides in progress end first.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
  await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      resultTypes: ["violations"],
    });
    return result.violations.map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({
        target: n.target.join(" "),
        summary: (n.failureSummary ?? "").split("\n").slice(0, 3).join(" "),
        html: n.html.slice(0, 160),
      })),
    }));
  });
  return violations.flatMap((v) =>
    v.nodes.map((n) => ({
      screen,
      rule: v.rule,
      impact: v.impact,
      help: v.help,
      target: n.target,
      summary: n.summary,
      html: n.html,
    })),
  );
}

/** One line per finding: the screen, the rule and the element. */
export const describeFinding = (f) =>
  `${f.screen}: ${f.rule} (${f.impact}) at ${f.target} — ${f.summary} [${f.html}]`;

/**
 * Collects findings over several screens; `check()` fails with every
 * blocking one listed and hands the others to `report` (the test's
 * diagnostic output).
 */
export function auditLog() {
  const findings = [];
  return {
    findings,
    async audit(page, screen) {
      findings.push(...(await auditPage(page, screen)));
    },
    blocking: () => findings.filter((f) => BLOCKING.has(f.impact)),
    others: () => findings.filter((f) => !BLOCKING.has(f.impact)),
  };
}
