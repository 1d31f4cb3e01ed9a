// Runs before every page test file: a call the fake host refused fails the
// test that made it, though the page may have caught and logged the error.
import { afterEach } from 'vitest';
import { takeRefusals } from './fakeHost';

afterEach(() => {
  const refused = takeRefusals();
  if (refused.length)
    throw new Error(`the host refused calls of this test:\n${refused.join('\n')}`);
});
