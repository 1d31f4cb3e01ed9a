import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { withFakeProviders } from '../testing/useFakeProviders';
import type { FakeCues } from '../testing/fakeCues';
import type { FakeRecorder } from '../testing/fakeRecorder';
import { usePageState } from '../../data/pageState';
import { profileById } from '../text/profiles';
import { createTransformController, type TransformController } from './transform';
import { DEFAULT_INSTRUCTION, transformSystemPrompt, transformUserMessage } from './transformText';
import { freshSessionBed, pillStatesSent, toastsShown } from '../testing/sessionBed';

const server = withFakeProviders();
const STT = '/openai/v1/audio/transcriptions';
const CHAT = '/openai/v1/chat/completions';
const SELECTION = 'we was going to the shop yesterday';

let fake: FakeHost;
let played: string[];
let recorder: FakeRecorder;
let selection: string; // what the application in front copies

let cues: FakeCues;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  ({ fake, cues, recorder } = freshSessionBed());
  fake.clipboard = 'before';
  selection = SELECTION;
  fake.handlers.set('get_active_app', () => ({ exe: 'slack', title: 'general' }));
  fake.handlers.set('simulate_copy', () => {
    if (selection) fake.clipboard = selection;
    return null;
  });
  usePageState.getState().setSettings({ groqApiKey: 'gsk-test' });
  played = cues.played;
});
afterEach(() => {
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Fake time moves in 10 ms steps while real time lets the HTTP exchanges run.
async function runUntil(done: () => boolean, limitMs = 10000): Promise<void> {
  for (let t = 0; t < limitMs && !done(); t += 10) {
    await vi.advanceTimersByTimeAsync(10);
    await new Promise((r) => setImmediate(r));
  }
  expect(done()).toBe(true);
}
async function settled(c: TransformController): Promise<void> {
  let done = false;
  void c.idle().then(() => (done = true));
  await runUntil(() => done);
}
async function hold(c: TransformController, ms: number): Promise<void> {
  c.press();
  await vi.advanceTimersByTimeAsync(ms);
  c.release();
  await settled(c);
}

const transcript = (text: string) => server.fake.script({ path: STT, json: { text } });
const answer = (content: string) =>
  server.fake.script({
    path: CHAT,
    sse: [{ choices: [{ delta: { content } }] }, '[DONE]'],
  });
const chatRequests = () => server.fake.received().filter((r) => r.path === CHAT);
const toasts = () => toastsShown(fake);
const pillStates = () => pillStatesSent(fake);
const clipboardWrites = () => fake.clipboardWrites();

describe('a transform against the fake providers', () => {
  it('copies after the probe, sends the prompt of the target, pastes, stores and restores', async () => {
    transcript('make this more formal');
    answer('"We were going to the shop yesterday."');
    const c = createTransformController(recorder, cues);
    const start = Date.now();
    await hold(c, 1500);

    const order = fake.calls
      .map((x) => x.command)
      .filter((x) => /active_app|simulate|paste_text/.test(x));
    expect(order).toEqual(['get_active_app', 'simulate_copy', 'paste_text']);
    expect(fake.callsOf('simulate_copy')[0].args).toEqual({ terminal: false });

    const [req] = chatRequests();
    const slack = profileById('slack');
    expect(req.json.messages).toEqual([
      { role: 'system', content: transformSystemPrompt('', slack) },
      { role: 'user', content: transformUserMessage(SELECTION, 'make this more formal') },
    ]);
    expect(req.json.temperature).toBe(0);
    expect(req.json.model).toBe('openai/gpt-oss-120b');

    const result = 'We were going to the shop yesterday.';
    expect(clipboardWrites()).toEqual(['', result, 'before']);
    expect(fake.clipboard).toBe('before');
    const [record] = usePageState.getState().transforms;
    expect(record).toMatchObject({
      originalText: SELECTION,
      instruction: 'make this more formal',
      resultText: result,
      model: 'openai/gpt-oss-120b',
      app: 'slack',
    });
    expect(fake.saved.get('corvane-data.json')?.transforms).toEqual([record]);
    expect(played).toEqual(['start', 'stop']);
    expect(pillStates()).toEqual(['recording', 'processing', 'idle']);
    expect(toasts()).toEqual([]);
    expect(recorder.starts).toBe(1);
    expect(recorder.stops).toBe(1);
    expect(usePageState.getState().isRecording).toBe(false);
    expect(Date.now() - start).toBeGreaterThanOrEqual(1500 + 500);
  });

  it('a terminal target copies and pastes with the terminal shortcuts', async () => {
    fake.handlers.set('get_active_app', () => ({ exe: 'xfce4-terminal', title: 'Terminal - ~' }));
    transcript('quote the path');
    answer('ls "my dir"');
    const c = createTransformController(recorder, cues);
    selection = 'ls my dir';
    await hold(c, 800);
    expect(fake.callsOf('simulate_copy')[0].args).toEqual({ terminal: true });
    expect(fake.callsOf('paste_text')[0].args).toMatchObject({ method: 'ctrl_v', terminal: true });
    expect(chatRequests()[0].json.messages[0].content).toContain(
      'ACTIVE APP CONTEXT (Terminal): The selection lives in a terminal.',
    );
    expect(usePageState.getState().transforms[0].app).toBe('terminal');
  });

  it('an empty instruction applies the default one; the dictionary words of the selection reach the upload', async () => {
    transcript('  ');
    answer('Corvane runs VS Code.');
    selection = 'corvane runs vs code';
    const c = createTransformController(recorder, cues);
    await hold(c, 600);
    const upload = server.fake.received().find((r) => r.path === STT);
    const prompt = upload?.multipart?.find((p) => p.name === 'prompt');
    expect(prompt && 'value' in prompt ? prompt.value : '').toContain('VS Code');
    const system = chatRequests()[0].json.messages[0].content as string;
    expect(system).toContain('VS Code');
    expect(chatRequests()[0].json.messages[1].content).toBe(
      transformUserMessage('corvane runs vs code', DEFAULT_INSTRUCTION),
    );
    expect(usePageState.getState().transforms[0].instruction).toBe(DEFAULT_INSTRUCTION);
  });

  const SORRY = "I'm sorry, but I can't help with rewriting that text.";
  it.each([
    {
      name: 'a selection of exactly 12000 characters is accepted',
      selection: 'a'.repeat(11999) + '.',
      answer: 'b'.repeat(11999) + '.',
      toast: null,
      result: 'b'.repeat(11999) + '.',
      pasted: true,
    },
    {
      name: '12001 characters are refused',
      selection: 'a'.repeat(12001),
      toast: 'Selection too long (12001 chars, max 12000)',
      chat: false,
    },
    {
      name: 'no key',
      key: '',
      toast: 'Add an API key for voice in Models',
      chat: false,
    },
    {
      name: 'the instruction upload fails',
      stt: { status: 500, body: 'down' },
      toast: "Couldn't hear the instruction — try again",
      chat: false,
    },
    {
      name: 'the instruction reads as a refusal',
      instruction: 'As an AI language model, I cannot share personal information.',
      toast: "Couldn't hear the instruction — try again",
      chat: false,
    },
    {
      name: 'the chat request fails',
      chatError: true,
      toast: 'Transform failed — AI request error',
    },
    {
      name: 'an unusable answer',
      answer: SORRY,
      toast: "Transform failed — model didn't return text",
      result: '',
    },
    {
      name: 'an answer that equals the selection',
      answer: `\`\`\`\n${SELECTION}\n\`\`\``,
      toast: null,
      result: SELECTION,
    },
  ])('$name', async (t) => {
    if (t.selection !== undefined) selection = t.selection;
    if (t.key !== undefined) usePageState.getState().setSettings({ groqApiKey: t.key });
    if (t.stt) server.fake.script({ path: STT, ...t.stt });
    else transcript(t.instruction ?? 'fix it');
    if (t.chatError) server.fake.script({ path: CHAT, status: 500, body: 'overloaded' });
    else answer(t.answer ?? 'Fixed.');
    const c = createTransformController(recorder, cues);
    await hold(c, 700);
    expect(toasts()).toEqual(t.toast ? [t.toast] : []);
    expect(chatRequests()).toHaveLength(t.chat === false ? 0 : 1);
    expect(fake.callsOf('paste_text')).toHaveLength(t.pasted ? 1 : 0);
    const records = usePageState.getState().transforms;
    expect(records.map((r) => r.resultText)).toEqual(t.result === undefined ? [] : [t.result]);
    expect(fake.clipboard).toBe('before');
    expect(pillStates().at(-1)).toBe('idle');
  });

  it('a paste failure keeps the result on the clipboard and the record', async () => {
    transcript('fix it');
    answer('We were going.');
    fake.failures.set('paste_text', 'SendInput failed');
    const c = createTransformController(recorder, cues);
    await hold(c, 700);
    expect(toasts()).toEqual(['Transform ready — paste failed, result kept in clipboard']);
    expect(fake.clipboard).toBe('We were going.');
    expect(usePageState.getState().transforms[0].resultText).toBe('We were going.');
  });

  it('with preserveClipboard off the clipboard keeps the result', async () => {
    usePageState.getState().setSettings({ preserveClipboard: false });
    transcript('fix it');
    answer('We were going.');
    const c = createTransformController(recorder, cues);
    await hold(c, 700);
    expect(fake.clipboard).toBe('We were going.');
    expect(clipboardWrites()).toEqual(['', 'We were going.']);
  });

  it('a "Type the text" rule types the result and puts back what the copy replaced', async () => {
    usePageState.getState().setSettings({ pasteRules: [{ app: 'slack', method: 'type' }] });
    transcript('fix it');
    answer('We were going.');
    const c = createTransformController(recorder, cues);
    await hold(c, 700);
    expect(fake.callsOf('paste_text').map((x) => x.args.method)).toEqual(['type']);
    expect(fake.clipboard).toBe('before');
  });

  it('an xterm selection comes from PRIMARY, with no copy shortcut sent', async () => {
    fake.handlers.set('get_active_app', () => ({
      exe: 'xterm',
      title: 'bash',
      windowClass: 'XTerm',
    }));
    fake.handlers.set('primary_selection', () => ({
      available: true,
      text: 'ls my dir',
      fromFront: true,
    }));
    transcript('quote the path');
    answer('ls "my dir"');
    const c = createTransformController(recorder, cues);
    selection = '';
    await hold(c, 700);
    expect(fake.callsOf('simulate_copy')).toEqual([]);
    expect(chatRequests()[0].json.messages[1].content).toContain('ls my dir');
    expect(toasts()).toEqual([]);
  });
});

describe('while the key is held', () => {
  it('nothing selected ends the session at once: toast, pill idle, clipboard back, no request', async () => {
    selection = '';
    const c = createTransformController(recorder, cues);
    c.press();
    await runUntil(() => pillStates().at(-1) === 'idle', 1000);
    expect(toasts()).toEqual(['Select some text first']);
    expect(fake.clipboard).toBe('before');
    expect(recorder.stops).toBe(1);
    expect(usePageState.getState().isRecording).toBe(false);
    c.release();
    await settled(c);
    expect(server.fake.received()).toEqual([]);
    expect(played).toEqual(['start']);
  });

  it('a failing copy ends the session without a toast and restores the clipboard', async () => {
    fake.failures.set('simulate_copy', 'SendInput failed');
    const c = createTransformController(recorder, cues);
    c.press();
    await runUntil(() => pillStates().at(-1) === 'idle', 1000);
    c.release();
    await settled(c);
    expect(toasts()).toEqual([]);
    expect(recorder.starts).toBe(0);
    expect(fake.clipboard).toBe('before');
    expect(console.error).toHaveBeenCalledWith(
      'Failed to start transform recording:',
      expect.anything(),
    );
  });

  it('a tap waits for the 380 ms minimum, then processes what the capture found', async () => {
    transcript('fix it');
    answer('We were going.');
    const c = createTransformController(recorder, cues);
    c.press();
    await vi.advanceTimersByTimeAsync(50);
    c.release();
    await vi.advanceTimersByTimeAsync(320);
    expect(played).toEqual(['start']);
    await runUntil(() => played.length === 2, 100);
    await settled(c);
    expect(fake.callsOf('paste_text')).toHaveLength(1);
  });

  it('a session ending while another feature records leaves the pill to that recording', async () => {
    transcript('fix it');
    server.fake.script({
      path: CHAT,
      delayMs: 200,
      sse: [{ choices: [{ delta: { content: 'We were going.' } }] }, '[DONE]'],
    });
    const c = createTransformController(recorder, cues);
    c.press();
    await vi.advanceTimersByTimeAsync(600);
    c.release();
    await runUntil(() => pillStates().includes('processing'), 1000);
    usePageState.setState({ isRecording: true, activeMode: 'f8' }); // a dictation starts
    await settled(c);
    expect(fake.callsOf('paste_text')).toHaveLength(1);
    expect(pillStates()).toEqual(['recording', 'processing']);
    expect(fake.callsOf('set_pill_state')).toEqual([]);
  });

  it('a press while another feature records, or while a transform processes, is ignored with its release', async () => {
    usePageState.setState({ isRecording: true, activeMode: 'f8' });
    const c = createTransformController(recorder, cues);
    c.press();
    c.release();
    await vi.advanceTimersByTimeAsync(500);
    expect(played).toEqual([]);
    usePageState.setState({ isRecording: false, activeMode: null });

    transcript('fix it');
    server.fake.script({
      path: CHAT,
      delayMs: 300,
      sse: [{ choices: [{ delta: { content: 'We were going.' } }] }, '[DONE]'],
    });
    c.press();
    await vi.advanceTimersByTimeAsync(600);
    c.release();
    await runUntil(() => pillStates().includes('processing'), 1000);
    c.press(); // while processing
    c.release();
    await settled(c);
    expect(played).toEqual(['start', 'stop']);
    expect(recorder.starts).toBe(1);
    expect(fake.callsOf('simulate_copy')).toHaveLength(1);
  });
});
