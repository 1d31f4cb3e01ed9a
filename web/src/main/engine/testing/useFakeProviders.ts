// Vitest glue: one fake provider server per test file, every provider origin
// pointed at it, scripts and records cleared before each test.

import { afterAll, beforeAll, beforeEach } from 'vitest';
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
  afterAll(() => holder.fake.close());
  return holder;
}

/**
 * Same as withFakeProviders. The "use" prefix makes the React hooks lint
 * rule fire at a test file's top level; prefer withFakeProviders.
 */
export const useFakeProviders = withFakeProviders;
