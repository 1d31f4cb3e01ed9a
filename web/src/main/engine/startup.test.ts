import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../shared/testing/fakeHost';
import { runStartup } from './engine';
import { DATA_STORE, resetVaultCache } from '../data/persistence';
import { initialPageStateData, usePageState } from '../data/pageState';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  resetVaultCache();
  usePageState.setState(initialPageStateData());
});
afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

describe('start at login at start-up', () => {
  it.each([
    ['in force', undefined, true],
    ['refused by the host', 'no autostart folder', false],
  ])(
    'stored on, %s: the settings show what is in force and the file keeps the choice',
    async (_, failure, shown) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      host.saved.set(DATA_STORE, { settings: { autoStart: true, onboardingDone: true } });
      if (failure) host.failures.set('autostart_enable', failure);
      await runStartup();
      expect(usePageState.getState().settings.autoStart).toBe(shown);
      expect(host.autostart).toBe(shown);
      expect((host.saved.get(DATA_STORE)!.settings as { autoStart: boolean }).autoStart).toBe(true);
    },
  );
});
