import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { withFakeProviders } from '../testing/useFakeProviders';
import type { FakeCues } from '../testing/fakeCues';
import type { FakeRecorder } from '../testing/fakeRecorder';
import { usePageState } from '../../data/pageState';
import { loadAll } from '../../data/loading';
import { GENERIC_PROFILE } from '../text/profiles';
import { createDictationController, dictationText } from './dictation';
import { freshSessionBed, pillStatesSent, toastsShown } from '../testing/sessionBed';

const server = withFakeProviders();
let fake: FakeHost;
let played: string[];
let recorder: FakeRecorder;
let cues: FakeCues;

beforeEach(() => {
  ({ fake, cues, recorder } = freshSessionBed());
  fake.handlers.set('get_active_app', () => ({
    exe: 'corvane-test-editor',
    title: 'Notes - Slack',
  }));
  played = cues.played;
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const pillStates = () => pillStatesSent(fake);
const pastes = () => fake.callsOf('paste_text').map((c) => c.args);
const toasts = () => toastsShown(fake);

describe('press and release timing (no key: every pipeline ends with the key toast)', () => {
  beforeEach(() => vi.useFakeTimers());

  it('a hold stops at once; auto-repeat and double reports start one recording', async () => {
    const d = createDictationController(recorder, cues);
    d.press();
    d.press();
    await vi.advanceTimersByTimeAsync(500);
    d.release();
    d.release();
    await d.idle();
    expect(recorder.starts).toBe(1);
    expect(recorder.stops).toBe(1);
    expect(played).toEqual(['start', 'stop']);
    expect(pillStates()).toEqual(['recording', 'processing', 'idle']);
    expect(toasts()).toEqual(['Add an API key for voice in Models']);
    expect(usePageState.getState().isRecording).toBe(false);
  });

  it('a 200 ms tap stops 380 ms after the release', async () => {
    const d = createDictationController(recorder, cues);
    d.press();
    await vi.advanceTimersByTimeAsync(200);
    d.release();
    await vi.advanceTimersByTimeAsync(379);
    expect(recorder.stops).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await d.idle();
    expect(recorder.stops).toBe(1);
  });

  it('tap then press within 400 ms goes hands-free; the next press confirms and its release is ignored', async () => {
    const d = createDictationController(recorder, cues);
    d.press();
    await vi.advanceTimersByTimeAsync(150);
    d.release();
    await vi.advanceTimersByTimeAsync(250);
    d.press();
    expect(pillStates().at(-1)).toBe('handsfree');
    d.release();
    await vi.advanceTimersByTimeAsync(5000);
    expect(recorder.stops).toBe(0);
    expect(usePageState.getState().isRecording).toBe(true);
    d.press();
    await d.idle();
    d.release();
    expect(recorder.starts).toBe(1);
    expect(recorder.stops).toBe(1);
    expect(played).toEqual(['start', 'confirm']);
    expect(pillStates().slice(-2)).toEqual(['processing', 'idle']);
  });

  it('pill cancel in hands-free discards the clip silently', async () => {
    const d = createDictationController(recorder, cues);
    d.press();
    d.release();
    await vi.advanceTimersByTimeAsync(100);
    d.press();
    d.release();
    await d.cancel();
    expect(recorder.stops).toBe(1);
    expect(toasts()).toEqual([]);
    expect(played).toEqual(['start', 'cancel']);
    expect(usePageState.getState().transcriptions).toEqual([]);
    expect(pillStates().at(-1)).toBe('idle');
  });

  it('an earlier pipeline ending during hands-free leaves the new recording latched and its pill state alone', async () => {
    let finishFirst = () => undefined as void;
    const stop = recorder.stopRecording;
    recorder.stopRecording = () => {
      if (recorder.stops > 0) return stop();
      recorder.stops++;
      return new Promise<Blob>((resolve) => {
        finishFirst = () => resolve(new Blob([new Uint8Array([1])], { type: 'audio/webm' }));
      });
    };
    const d = createDictationController(recorder, cues);
    d.press();
    await vi.advanceTimersByTimeAsync(500);
    d.release(); // first recording: held, now processing
    await vi.advanceTimersByTimeAsync(600);
    d.press();
    d.release();
    await vi.advanceTimersByTimeAsync(100);
    d.press(); // second recording latched hands-free
    d.release();
    expect(pillStates().at(-1)).toBe('handsfree');
    finishFirst();
    await vi.advanceTimersByTimeAsync(2000);
    expect(pillStates().at(-1)).toBe('handsfree');
    expect(usePageState.getState().isRecording).toBe(true);
    d.press(); // confirms the hands-free recording instead of starting another
    d.release();
    await d.idle();
    expect(recorder.starts).toBe(2);
    expect(recorder.stops).toBe(2);
    expect(played).toEqual(['start', 'stop', 'start', 'confirm']);
    expect(pillStates().slice(-2)).toEqual(['processing', 'idle']);
  });

  it.each(['confirm', 'cancel'] as const)(
    '%s on the pill while the key is held: its release stops nothing a second time',
    async (button) => {
      const d = createDictationController(recorder, cues);
      d.press();
      await vi.advanceTimersByTimeAsync(500);
      await d[button]();
      const toastsBefore = toasts().length;
      d.release();
      await vi.advanceTimersByTimeAsync(1000);
      await d.idle();
      expect(recorder.stops).toBe(1);
      expect(toasts()).toHaveLength(toastsBefore);
      // The next press starts a fresh recording.
      d.press();
      expect(recorder.starts).toBe(2);
    },
  );

  it('ignores a press while another feature records, and its release', async () => {
    usePageState.setState({ isRecording: true, activeMode: 'f9' });
    const d = createDictationController(recorder, cues);
    d.press();
    await vi.advanceTimersByTimeAsync(600);
    d.release();
    await vi.advanceTimersByTimeAsync(600);
    expect(recorder.starts + recorder.stops).toBe(0);
    expect(played).toEqual([]);
  });
});

describe('the pipeline against the fake providers', () => {
  const groqKey = () => usePageState.getState().setSettings({ groqApiKey: 'gsk-test' });
  const transcript = (text: string) =>
    server.fake.script({ path: '/openai/v1/audio/transcriptions', json: { text } });
  const polish = (content: string) =>
    server.fake.script({
      path: '/openai/v1/chat/completions',
      json: { choices: [{ message: { content } }] },
    });

  it('transcribes, polishes for the target app, pastes, stores and restores the clipboard after a read', async () => {
    groqKey();
    transcript('open vs code now');
    polish('Open vs code now.');
    fake.clipboard = 'before the press';
    fake.handlers.set('clipboard_read_count', () => 1);
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 160));
    // Copied while speaking: that is the text to put back.
    fake.clipboard = 'user text';
    await new Promise((r) => setTimeout(r, 160));
    d.release();
    await d.idle();

    const upload = server.fake.received().find((r) => r.path === '/openai/v1/audio/transcriptions');
    const fields = Object.fromEntries(
      (upload?.multipart ?? []).map((p) => [p.name, 'value' in p ? p.value : p.filename]),
    );
    expect(fields.file).toBe('recording.webm');
    expect(fields.prompt).toContain('VS Code');
    const polishRequest = server.fake
      .received()
      .find((r) => r.path === '/openai/v1/chat/completions');
    expect(polishRequest?.json.messages[0].content).toContain(
      'ACTIVE APP CONTEXT: The user is dictating into Slack.',
    );

    expect(fake.clipboardWrites()).toEqual(['Open VS Code now.', 'user text']);
    expect(pastes()).toEqual([{ text: 'Open VS Code now.', method: 'ctrl_v', terminal: false }]);
    const [record] = usePageState.getState().transcriptions;
    expect(record).toMatchObject({ text: 'Open VS Code now.', app: 'slack' });
    expect(fake.saved.get('corvane-data.json')?.transcriptions).toEqual([record]);
    // Between the answer and the keystroke only the clipboard: the read goes
    // first, the record's save after the paste.
    const order = fake.calls
      .map((c) => c.command)
      .filter((c) =>
        /^(clipboard_read_text|clipboard_write_text|simulate_paste|paste_text|store_)/.test(c),
      );
    const paste = order.findIndex((c) => c === 'simulate_paste' || c === 'paste_text');
    expect(order[0]).toBe('clipboard_read_text');
    expect(order.slice(0, paste).some((c) => c.startsWith('store_'))).toBe(false);
    expect(order.slice(paste).some((c) => c.startsWith('store_'))).toBe(true);
  });

  // Ctrl+V would put a control character into a terminal: its paste is the
  // terminal keystroke.
  it('into a terminal the text is pasted with the terminal keystroke', async () => {
    groqKey();
    transcript('list the files');
    polish('ls -la');
    fake.handlers.set('get_active_app', () => ({ exe: 'xfce4-terminal', title: 'Terminal - ~' }));
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(pastes()).toEqual([{ text: 'ls -la', method: 'ctrl_v', terminal: true }]);
  });

  it('does not restore over something the user copied meanwhile', async () => {
    groqKey();
    transcript('hello there');
    polish('Hello there.');
    fake.clipboard = 'old';
    fake.handlers.set('clipboard_read_count', () => {
      fake.clipboard = 'copied meanwhile';
      return 1;
    });
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(fake.clipboard).toBe('copied meanwhile');
  });

  it.each([
    [
      'As an AI language model, I cannot share personal information.',
      'Transcription blocked — try again or switch voice provider',
    ],
    ['', "Didn't catch that — try again"],
  ])('transcript %j pastes nothing and says %s', async (text, message) => {
    groqKey();
    transcript(text);
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(toasts()).toEqual([message]);
    expect(pastes()).toEqual([]);
    expect(usePageState.getState().transcriptions).toEqual([]);
  });

  it('a paste failure keeps the text on the clipboard and the record stored; a service error says so', async () => {
    groqKey();
    usePageState.getState().setSettings({ dictionaryEnabledF8: false });
    transcript('raw words');
    fake.failures.set('paste_text', 'SendInput failed');
    fake.clipboard = 'old';
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(toasts()).toEqual(['Paste failed — text kept in clipboard. Press Ctrl+V to paste']);
    expect(fake.clipboard).toBe('raw words');
    expect(usePageState.getState().transcriptions[0].text).toBe('raw words');

    server.fake.script({ path: '/openai/v1/audio/transcriptions', status: 500, body: 'down' });
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(toasts().at(-1)).toBe('Transcription failed — saved in Transcripts');
    const [kept] = fake.clips.values();
    expect(kept).toMatchObject({ profile: 'slack', mimeType: 'audio/webm', audio: 'GkXfow==' });
    expect(fake.clips.size).toBe(1);
  });

  it('a failed transcription whose clip cannot be kept says only that it failed', async () => {
    groqKey();
    server.fake.script({ path: '/openai/v1/audio/transcriptions', status: 503, body: 'down' });
    fake.failures.set('failed_clip_save', 'disk full');
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    expect(toasts()).toEqual(['Transcription failed']);
  });

  it('a transcription unanswered by the deadline fails (and so is kept for a retry)', async () => {
    groqKey();
    server.fake.script({
      path: '/openai/v1/audio/transcriptions',
      json: { text: 'too late' },
      delayMs: 2000,
    });
    const clip = new Blob([new Uint8Array([1])], { type: 'audio/webm' });
    // Without the deadline the late answer would be a transcript.
    await expect(dictationText({ clip, pcm: null }, GENERIC_PROFILE, 100)).rejects.toThrow();
  });

  it.each([
    ['silent to its end', true],
    ['speaking in its last audio', false],
  ])('a clip silent at the stop and %s', async (_name, silentToTheEnd) => {
    groqKey();
    transcript('short words');
    recorder.lastClipInfo = () => ({ durationMs: 1500, silent: true });
    recorder.lastClipSilent = () => Promise.resolve(silentToTheEnd);
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await d.idle();
    if (silentToTheEnd) {
      expect(toasts()).toEqual(["Didn't catch that — try again"]);
      expect(server.fake.received()).toEqual([]);
      expect(fake.clips.size).toBe(0);
    } else {
      expect(server.fake.received().length).toBeGreaterThan(0);
      expect(toasts()).not.toContain("Didn't catch that — try again");
    }
  });

  it('a press during start-up waits for the stored keys instead of asking for one', async () => {
    fake.saved.set('corvane-data.json', { settings: { dictionaryEnabledF8: false } });
    let vaultAnswers = () => undefined as void;
    const vaultOpen = new Promise<void>((resolve) => (vaultAnswers = resolve));
    fake.handlers.set('secret_get', (a) =>
      vaultOpen.then(() => (a.account === 'groq_api_key' ? 'gsk-test' : null)),
    );
    transcript('early words');
    const loaded = loadAll();
    const d = createDictationController(recorder, cues);
    d.press();
    await new Promise((r) => setTimeout(r, 320));
    d.release();
    await new Promise((r) => setTimeout(r, 50));
    vaultAnswers();
    await loaded;
    await d.idle();
    expect(toasts()).toEqual([]);
    expect(usePageState.getState().transcriptions[0].text).toBe('early words');
  });

  it('confirm from the pill leaves the transcript on the clipboard', async () => {
    groqKey();
    usePageState.getState().setSettings({ dictionaryEnabledF8: false });
    transcript('keep me');
    fake.clipboard = 'old';
    const d = createDictationController(recorder, cues);
    d.press();
    d.release();
    d.press();
    d.release();
    await d.confirm();
    expect(fake.clipboard).toBe('keep me');
    expect(played).toEqual(['start', 'confirm']);
  });
});
