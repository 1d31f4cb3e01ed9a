// The hotkey flows with no key and the offline engine of the host: the
// samples go to the host, nothing goes to a provider, and the jobs that need
// a chat model say so.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { withFakeProviders } from '../testing/useFakeProviders';
import type { FakeRecorder } from '../testing/fakeRecorder';
import { usePageState } from '../../data/pageState';
import { refreshLocalStt } from '../local/localStt';
import { pcmToBase64 } from '../local/pcm';
import type { FakeCues } from '../testing/fakeCues';
import { createDictationController } from './dictation';
import { createAssistantController } from './assistant';
import { freshSessionBed, toastsShown } from '../testing/sessionBed';

const server = withFakeProviders();
let fake: FakeHost;
let recorder: FakeRecorder;
let cues: FakeCues;
const samples = Int16Array.from({ length: 16000 }, (_, i) => Math.round(8000 * Math.sin(i / 5)));

beforeEach(async () => {
  ({ fake, cues, recorder } = freshSessionBed());
  fake.handlers.set('local_stt_status', () => ({
    available: true,
    reason: '',
    loaded: false,
    languages: ['en'],
    memoryBytes: 0,
    model: 'pocketsphinx-en-us',
  }));
  fake.handlers.set('local_stt_load', () => ({ available: true, loaded: true, languages: ['en'] }));
  fake.handlers.set('local_stt_transcribe', () => ({
    text: 'Go forward ten meters.',
    model: 'pocketsphinx-en-us',
  }));
  await refreshLocalStt();
  recorder.lastClipPcm = () => samples;
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

const toasts = () => toastsShown(fake);

async function hold(controller: { press(): void; release(): void }) {
  controller.press();
  await new Promise((r) => setTimeout(r, 320));
  controller.release();
}

describe('offline speech with no key', () => {
  it('dictation loads the model at the press, sends the 16 kHz samples and pastes the text', async () => {
    const d = createDictationController(recorder, cues);
    await hold(d);
    await d.idle();
    expect(fake.callsOf('local_stt_load').map((c) => c.args)).toEqual([{ keepLoadedMinutes: 5 }]);
    expect(fake.callsOf('local_stt_transcribe').map((c) => c.args)).toEqual([
      { audio: pcmToBase64(samples), sampleRate: 16000, language: 'en' },
    ]);
    expect(fake.callsOf('paste_text')).toHaveLength(1);
    const [record] = usePageState.getState().transcriptions;
    expect(record).toMatchObject({ text: 'Go forward ten meters.', provider: 'local' });
    expect(toasts()).toEqual([]);
    expect(server.fake.received()).toEqual([]);
  });

  it('the model stays loaded as long as the setting says', async () => {
    usePageState.getState().setSettings({ offlineModelKeepMinutes: 0 });
    const d = createDictationController(recorder, cues);
    await hold(d);
    await d.idle();
    expect(fake.callsOf('local_stt_load').map((c) => c.args)).toEqual([{ keepLoadedMinutes: 0 }]);
  });

  it('German with no key names the reason and transcribes nothing', async () => {
    usePageState.getState().setSettings({ dictationLanguage: 'de' });
    const d = createDictationController(recorder, cues);
    await hold(d);
    await d.idle();
    expect(toasts()).toEqual([
      'Offline dictation is English only — add a key in Models for German',
    ]);
    expect(fake.callsOf('local_stt_load')).toEqual([]);
    expect(fake.callsOf('local_stt_transcribe')).toEqual([]);
  });

  it('an offline failure keeps the clip for a retry, like any other', async () => {
    fake.failures.set('local_stt_transcribe', 'The offline speech model is not installed');
    const d = createDictationController(recorder, cues);
    await hold(d);
    await d.idle();
    expect(toasts()).toEqual(['Transcription failed — saved in Transcripts']);
    expect(fake.clips.size).toBe(1);
  });

  it('the Assistant still needs a chat key, and says so before transcribing', async () => {
    const a = createAssistantController(recorder, cues);
    await hold(a);
    await new Promise((r) => setTimeout(r, 1200));
    a.stop();
    expect(toasts()).toEqual(['Add your Groq API key in Models & providers']);
    expect(fake.callsOf('local_stt_load')).toEqual([]);
    expect(fake.callsOf('local_stt_transcribe')).toEqual([]);
    expect(server.fake.received()).toEqual([]);
  });
});
