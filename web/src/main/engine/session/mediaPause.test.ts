// Other audio paused while a recording runs: one pause per recording when
// the setting is on, and the resume at its end even if the setting was
// switched off meanwhile.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings } from '../../data/settings';
import { setRecordingMode } from './ops';

let fake: FakeHost;
const mediaCalls = () => fake.calls.map((c) => c.command).filter((c) => c.startsWith('media_'));

beforeEach(() => {
  fake = installFakeHost();
  usePageState.setState({ ...initialPageStateData(), settings: defaultSettings() });
});
afterEach(() => fake.uninstall());

describe('pausing other audio', () => {
  it('is off by default', () => {
    setRecordingMode('f8');
    setRecordingMode(null);
    expect(mediaCalls()).toEqual([]);
  });

  it('pauses once per recording and resumes at its end, whatever the setting says by then', () => {
    usePageState.getState().setSettings({ pauseMediaWhileRecording: true });
    setRecordingMode('f8');
    setRecordingMode('f8');
    usePageState.getState().setSettings({ pauseMediaWhileRecording: false });
    setRecordingMode(null);
    setRecordingMode(null);
    expect(mediaCalls()).toEqual(['media_pause', 'media_resume']);
  });
});
