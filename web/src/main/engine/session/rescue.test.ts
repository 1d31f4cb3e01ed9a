import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { withFakeProviders } from '../testing/useFakeProviders';
import { useFailedClips } from '../../data/failedClips';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { defaultSettings } from '../../data/settings';
import { loadAll, loadRecordLists } from '../../data/loading';
import { DATA_STORE } from '../../data/persistence';
import { pasteLastTranscription, retryFailedClip } from './rescue';
import { freshSessionBed, toastsShown } from '../testing/sessionBed';

const server = withFakeProviders();
const STT = '/openai/v1/audio/transcriptions';
let fake: FakeHost;

beforeEach(() => {
  ({ fake } = freshSessionBed());
  usePageState.setState({
    ...initialPageStateData(),
    settings: { ...defaultSettings(), groqApiKey: 'gsk-test', dictionaryEnabledF8: false },
  });
  useFailedClips.setState({ clips: [] });
  fake.clips.set('clip-1', {
    name: 'clip-1',
    time: 1_700_000_000_000,
    profile: 'slack',
    durationMs: 7400,
    mimeType: 'audio/webm',
    audio: 'GkXfow==',
  });
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

const toasts = () => toastsShown(fake);

describe('retry of a kept clip', () => {
  it('stores the record for its profile, copies the text, deletes the clip and says so', async () => {
    server.fake.script({ path: STT, json: { text: 'gerettete Worte' } });
    await retryFailedClip('clip-1');
    expect(toasts()).toEqual(['Transcription ready — copied']);
    expect(usePageState.getState().transcriptions[0]).toMatchObject({
      text: 'gerettete Worte',
      app: 'slack',
    });
    expect(fake.saved.get('corvane-data.json')?.transcriptions).toHaveLength(1);
    expect(fake.clipboard).toBe('gerettete Worte');
    expect(fake.clips.size).toBe(0);
    expect(useFailedClips.getState().clips).toEqual([]);
    const [upload] = server.fake.received();
    const file = upload.multipart?.find((p) => p.name === 'file');
    expect(file && 'base64' in file ? file.base64 : '').toBe('GkXfow==');
  });

  // Nothing was lost when the service answered with nothing usable; a
  // request that fails again, or no voice key, keeps the clip.
  it.each([
    [{ text: '' }, "Didn't catch that — try again", 0],
    [
      { text: 'As an AI language model, I cannot share personal information.' },
      'Transcription blocked — try again or switch voice provider',
      0,
    ],
    [503, 'Retry failed — the recording stays in Transcripts', 1],
    ['no key', 'Add an API key for voice in Models', 1],
  ])('answer %j: %s', async (answer, message, left) => {
    if (answer === 'no key') usePageState.getState().setSettings({ groqApiKey: '' });
    else
      server.fake.script(
        typeof answer === 'number'
          ? { path: STT, status: answer, body: 'down' }
          : { path: STT, json: answer },
      );
    await retryFailedClip('clip-1');
    expect(toasts()).toEqual([message]);
    expect(fake.clips.size).toBe(left);
    expect(usePageState.getState().transcriptions).toEqual([]);
    expect(fake.clipboard).toBe('');
  });

  it('a second click while the first retry runs sends one request', async () => {
    server.fake.script({ path: STT, json: { text: 'once' }, delayMs: 100 });
    await Promise.all([retryFailedClip('clip-1'), retryFailedClip('clip-1')]);
    expect(server.fake.received()).toHaveLength(1);
    expect(usePageState.getState().transcriptions).toHaveLength(1);
  });

  it('a clip that is gone already only refreshes the list', async () => {
    fake.clips.clear();
    await retryFailedClip('clip-1');
    expect(server.fake.received()).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});

describe('paste last transcription', () => {
  it('pastes the newest record for the target and puts the clipboard back', async () => {
    fake.handlers.set('get_active_app', () => ({ exe: 'kitty', title: 'kitty' }));
    fake.handlers.set('clipboard_read_count', () => 1);
    fake.clipboard = 'mine';
    const rec = (text: string, timestamp: number) => ({ id: text, text, timestamp, app: '' });
    usePageState.setState({ transcriptions: [rec('newest', 2), rec('older', 1)] });
    await pasteLastTranscription();
    expect(fake.clipboardWrites()).toEqual(['newest', 'mine']);
    // kitty is a terminal: the terminal keystroke, not Ctrl+V.
    expect(fake.callsOf('paste_text').map((c) => c.args)).toEqual([
      { text: 'newest', method: 'ctrl_v', terminal: true },
    ]);
  });

  it('pressed while the stored records are still arriving, pastes the newest stored one', async () => {
    const rec = (text: string, timestamp: number) => ({ id: text, text, timestamp, app: '' });
    fake.saved.set(DATA_STORE, { transcriptions: [rec('stored', 1)] });
    await loadAll();
    const pasted = pasteLastTranscription();
    await loadRecordLists();
    await pasted;
    expect(fake.callsOf('paste_text').map((c) => c.args.text)).toEqual(['stored']);
  });

  it('with nothing stored says so and pastes nothing', async () => {
    await pasteLastTranscription();
    expect(toasts()).toEqual(['No transcription to paste yet']);
    expect(fake.callsOf('paste_text')).toEqual([]);
  });
});
