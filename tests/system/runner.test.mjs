// run.sh itself: a file that fails is run once more, and a file that passes
// only on that second run is reported as flaky and fails the run like a
// failure, so a test that fails half the time never turns the suite green.

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);

function runSh(outcome) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-runner-'));
  try {
    const env = {
      ...process.env,
      // The fixture starts no app: any executable passes run.sh's check.
      CORVANE_BIN: process.execPath,
      CORVANE_FIXTURE_OUTCOME: outcome,
      CORVANE_FIXTURE_MARK: path.join(dir, 'ran'),
    };
    // The outer test runner marks its children; the inner one must run as
    // a runner of its own.
    delete env.NODE_TEST_CONTEXT;
    const r = spawnSync('bash', [path.join(here, 'run.sh'), 'fixtures/outcome.mjs'], {
      env,
      encoding: 'utf8',
      timeout: 120000,
    });
    return { status: r.status, out: r.stdout, runs: (r.stderr.match(/once more/g) ?? []).length };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

describe('run.sh', { timeout: 300000 }, () => {
  test('a file that passes only on its second run is flaky and fails the run', () => {
    const r = runSh('once');
    assert.equal(r.runs, 1, r.out);
    assert.match(r.out, /FLAKY, passed only on the second run: fixtures\/outcome\.mjs/);
    assert.match(r.out, /files: 0 passed, 0 failed, 1 flaky, 0 known flaky/);
    assert.equal(r.status, 1, r.out);
  });

  test('a file that fails both runs fails the run; one that passes does not', () => {
    const failing = runSh('fail');
    assert.match(failing.out, /failed twice: fixtures\/outcome\.mjs/);
    assert.equal(failing.status, 1, failing.out);
    const passing = runSh('pass');
    assert.equal(passing.runs, 0, passing.out);
    assert.match(passing.out, /files: 1 passed, 0 failed, 0 flaky, 0 known flaky/);
    assert.equal(passing.status, 0, passing.out);
  });
});
