// Vitest glue: one fake provider server per test file, every provider origin
// pointed at it, scripts and records cleared before each test, and after each
// test a check that every request answered from a script passed the server's
// own validation (a scripted answer is sent whatever the request looked like).

import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { setProviderOrigins } from '../../../shared/config';
import {
  type FakeProviders,
  startFakeProviders,
} from '../../../../../tests/fake-providers/server.mjs';

export function withFakeProviders(): { readonly fake: FakeProviders } {
  const holder = {} as { fake: FakeProviders };
  beforeAll(async () => {
    holder.fake = await startFakeProviders({ port: 0 });
    const o = holder.fake.origin;
    setProviderOrigins({ groq: o, openai: o, gemini: o, openrouter: o });
  });
  beforeEach(() => holder.fake.reset());
  afterEach(() => {
    const faulty = holder.fake
      .received()
      .filter((r) => r.scripted && r.problems.length)
      .map((r) => `${r.method} ${r.path}: ${r.problems.join('; ')}`);
    expect(faulty, 'scripted requests the fake providers found faulty').toEqual([]);
  });
  afterAll(() => holder.fake.close());
  return holder;
}

/**
 * Same as withFakeProviders. The "use" prefix makes the React hooks lint
 * rule fire at a test file's top level; prefer withFakeProviders.
 */
export const useFakeProviders = withFakeProviders;
