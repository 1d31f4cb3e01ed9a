// The Assistant (F9) controller: what its gestures (gesture.ts: hold, tap,
// double tap) do, the turn from the recorded question to the answer streamed
// into the overlay and stored as a chat session, and the overlay's requests
// (new chat, the continuous switch, the history list, reopening a session).
// Main page event loop.
//
// Turns may overlap: the recording flag is off while an answer streams, so
// a new press starts a new turn. Only the latest turn drives the overlay: a
// turn that started streaming earlier, or whose conversation was replaced
// (new chat, a reopened session, a double tap), still stores its answer but
// no longer sends tokens or its final conversation there.
import * as host from '../../../shared/host';
import { DEFAULT_TEMPERATURE } from '../providers/chat';
import type { ChatMessage, ChatSession } from './chatSession';
import { resolveAssistantRoute } from '../providers/routing';
import { prepareLocalStt } from '../local/localStt';
import { saveAiSessions, saveSettings } from '../../data/persistence';
import { usePageState } from '../../data/pageState';
import { untilChatSessionsIn } from '../../data/loading';
import { NOTHING_HEARD } from './dictation';
import { createGesture } from './gesture';
import { timerScheduler, type Cues, type Recorder, type Scheduler } from './ports';
import { missingChatKey, noChatKeyMessage, routeSpeech, transcribeSpeech } from './speech';
import {
  askOnRoute,
  pipelineTracker,
  probeTarget,
  recordingFacts,
  settlePill,
  showRecordingStarted,
  showRecordingStopped,
  showToast,
} from './ops';
import {
  emitCloseHistory,
  resumableSession,
  sendSessionSummaries,
  startNewChat,
  syncOverlayChat,
} from './overlaySession';

export const FIRST_SUMMARIES_MS = 800;

export interface AssistantController {
  press(): void;
  release(): void;
  newChat(): void;
  overlayEscaped(): void;
  continuousChanged(on: boolean): void;
  selectSession(id: string): void;
  requestSessions(): void;
  // Settles when every turn started so far has ended (tests, shutdown).
  idle(): Promise<void>;
  // Stops the summaries effect and any pending timer.
  stop(): void;
}

const logged = (what: string) => (e: unknown) => console.error(what, e);

function newMessage(role: ChatMessage['role'], content: string, timestamp: number): ChatMessage {
  return { id: crypto.randomUUID(), role, content, timestamp };
}

// One exchange stored: appended to the continued session, or as a session
// of its own; the active chat follows the continuous switch.
function storeExchange(
  question: string,
  answer: string,
  model: string,
  continuous: boolean,
  session: ChatSession | null,
  skipResume: boolean,
): ChatSession {
  const now = Date.now();
  const exchange = [newMessage('user', question, now), newMessage('assistant', answer, now)];
  const state = usePageState.getState();
  // A continued session is read again at the end: a turn that overlapped
  // this one may have stored its exchange meanwhile, and it stays.
  const current = session ? state.aiSessions.find((s) => s.id === session.id) : undefined;
  let record: ChatSession;
  if (session) {
    const base = current ?? session;
    record = {
      ...base,
      model,
      timestamp: now,
      continuous: true,
      messages: [...base.messages, ...exchange],
    };
    if (current) state.updateAiSession(record.id, record);
    else state.addAiSession(record);
  } else {
    record = {
      id: crypto.randomUUID(),
      model,
      timestamp: exchange[0].timestamp,
      continuous,
      messages: exchange,
    };
    state.addAiSession(record);
  }
  state.setActiveChatId(continuous ? record.id : null);
  if (skipResume) state.setF9SkipResume(false);
  void saveAiSessions(usePageState.getState().aiSessions);
  return record;
}

export function createAssistantController(
  recorder: Recorder,
  cues: Cues,
  scheduler: Scheduler = timerScheduler,
): AssistantController {
  let processingStart = 0;
  // Bumped whenever the overlay's conversation is replaced; a stream relays
  // only while it holds the latest value.
  let overlayTurn = 0;
  const { track, idle } = pipelineTracker();
  const streamEnd = () => {
    host.overlayStreamEnd().catch(logged('overlay_stream_end failed:'));
  };
  // Shows a stored conversation (no stream follows, so streaming goes off
  // again and a short table at its end is shown as a table).
  const showConversation = async (continuous: boolean, messages: ChatMessage[]) => {
    await syncOverlayChat(continuous, messages);
    streamEnd();
  };

  // After the release: the recorded clip transcribed into a question, then
  // the question asked.
  async function finishRecording(start: number, processing: number): Promise<void> {
    let failed = false;
    try {
      await transcribeAndAsk();
    } catch (e) {
      console.error('F9 error:', e);
      failed = true;
    }
    await settlePill(start, processing);
    if (failed) streamEnd();
  }

  async function transcribeAndAsk(): Promise<void> {
    let clip: Blob;
    try {
      clip = await recorder.stopRecording();
    } catch (e) {
      console.error('F9 error:', e);
      streamEnd();
      return;
    }
    const pcm = recorder.lastClipPcm?.() ?? null;
    // Offline speech, but the answer needs a chat key: said before the
    // transcription's wait, not after it.
    const route = await routeSpeech(() =>
      missingChatKey('assistant', usePageState.getState().settings),
    );
    if (route.kind === 'refused') {
      streamEnd();
      showToast(route.message);
      return;
    }
    const { settings, dictionary } = usePageState.getState();
    let question: string;
    try {
      question = (
        await transcribeSpeech(route.voice, { clip, pcm }, settings, dictionary)
      ).text.trim();
    } catch (e) {
      console.error('F9 transcribe error:', e);
      streamEnd();
      showToast('Transcription failed');
      return;
    }
    if (!question) {
      showToast(NOTHING_HEARD);
      return;
    }
    await ask(question);
  }

  // One question: the answer streamed into the overlay, then stored with its
  // session.
  async function ask(question: string): Promise<void> {
    let state = usePageState.getState();
    const continuous = state.settings.f9ContinuousChat;
    const skipResume = state.f9SkipResume;
    let session: ChatSession | null = null;
    if (continuous && !skipResume) {
      // Seconds after start a large history may still be on its way: the
      // session to continue is among the stored ones.
      await untilChatSessionsIn();
      state = usePageState.getState();
      session = resumableSession(state.aiSessions, state.activeChatId);
      if (session && session.id !== state.activeChatId) state.setActiveChatId(session.id);
      if (!session && state.activeChatId) state.setActiveChatId(null);
    }
    const prior = session?.messages ?? [];
    const shown = [...prior, newMessage('user', question, Date.now())];
    const request = [
      ...prior.map(({ role, content }) => ({ role, content })),
      { role: 'user' as const, content: question },
    ];

    const { settings } = usePageState.getState();
    const route = resolveAssistantRoute(settings);
    if (!route) {
      showToast(noChatKeyMessage('assistant', settings));
      return;
    }

    const turn = ++overlayTurn;
    // The host runs a page's commands in the order they were sent, so the
    // request goes out at once: its tokens reach the overlay after the
    // conversation and the window, as if their completion had been awaited.
    const overlayReady = Promise.all([
      emitCloseHistory().catch(logged('overlay-close-history failed:')),
      syncOverlayChat(continuous, shown).catch(logged('F9 overlay sync failed:')),
      host.showOverlay().catch(logged('show_overlay failed:')),
    ]);

    let answer: string;
    let answeredBy = route.model;
    try {
      ({ answer, model: answeredBy } = await askOnRoute(route, {
        systemPrompt: settings.systemPrompt,
        messages: request,
        temperature: DEFAULT_TEMPERATURE,
        onToken: (token) => {
          if (turn !== overlayTurn) return;
          host.overlayAppendToken(token).catch(logged('overlay_append_token failed:'));
        },
      }));
    } catch (e) {
      await overlayReady;
      console.error('F9 chat error:', e);
      if (turn === overlayTurn) streamEnd();
      showToast('AI request failed');
      return;
    }
    await overlayReady;
    if (turn === overlayTurn) streamEnd();
    const record = storeExchange(question, answer, answeredBy, continuous, session, skipResume);
    if (turn === overlayTurn) {
      showConversation(continuous, record.messages).catch(logged('F9 overlay sync failed:'));
    }
  }

  // A double tap: the first tap's short recording is dropped and the
  // overlay opens on the conversation, nothing asked.
  async function openOverlay(start: number, processing: number): Promise<void> {
    try {
      if (usePageState.getState().settings.f9ContinuousChat) await untilChatSessionsIn();
      const state = usePageState.getState();
      const continuous = state.settings.f9ContinuousChat;
      const session =
        continuous && !state.f9SkipResume
          ? resumableSession(state.aiSessions, state.activeChatId)
          : null;
      overlayTurn++;
      await emitCloseHistory();
      await showConversation(continuous, session?.messages ?? []);
      await host.showOverlay();
    } catch (e) {
      console.error('F9 plain overlay error:', e);
    }
    await settlePill(start, processing);
  }

  // The overlay empties (an empty conversation is no stream either).
  function newChat(): void {
    overlayTurn++;
    startNewChat();
    streamEnd();
  }

  // Summaries: after a short delay at start, and whenever the list changes.
  const firstSummaries = setTimeout(sendSessionSummaries, FIRST_SUMMARIES_MS);
  const unsubscribe = usePageState.subscribe((s, previous) => {
    if (s.aiSessions !== previous.aiSessions) sendSessionSummaries();
  });

  const gesture = createGesture(
    { doubleTap: 'double-tap', tapGrace: true },
    {
      start() {
        emitCloseHistory().catch(() => undefined);
        showRecordingStarted('f9', cues, false);
        void probeTarget();
        if (resolveAssistantRoute(usePageState.getState().settings)) prepareLocalStt();
        recorder.startRecording().catch(logged('Failed to start recording:'));
      },
      stop() {
        showRecordingStopped(cues, false);
        processingStart = scheduler.now();
        track(finishRecording(gesture.state.pressAt, processingStart));
      },
      // The first tap's short recording is dropped and the overlay opens on
      // the conversation, nothing asked.
      'double-tap'() {
        recorder.stopRecording().catch(() => undefined);
        showRecordingStopped(cues, false);
        processingStart = scheduler.now();
        track(openOverlay(gesture.state.pressAt, processingStart));
      },
    },
    scheduler,
  );

  return {
    press: () => gesture.press(recordingFacts('f9')),
    release: () => gesture.release(recordingFacts('f9')),

    newChat,

    overlayEscaped() {
      if (usePageState.getState().settings.f9ContinuousChat) newChat();
    },

    continuousChanged(on) {
      const state = usePageState.getState();
      state.setSettings({ f9ContinuousChat: on });
      void saveSettings(usePageState.getState().settings);
      if (!on) {
        state.setActiveChatId(null);
        return;
      }
      const current = usePageState.getState();
      if (current.activeChatId !== null || current.f9SkipResume) return;
      const session = resumableSession(current.aiSessions, null);
      if (!session) return;
      current.setActiveChatId(session.id);
      current.updateAiSession(session.id, { continuous: true });
      void saveAiSessions(usePageState.getState().aiSessions);
    },

    selectSession(id) {
      const state = usePageState.getState();
      const session = state.aiSessions.find((s) => s.id === id);
      if (!session) return;
      if (!state.settings.f9ContinuousChat) {
        state.setSettings({ f9ContinuousChat: true });
        void saveSettings(usePageState.getState().settings);
      }
      state.setActiveChatId(id);
      state.setF9SkipResume(false);
      overlayTurn++;
      showConversation(true, session.messages).catch(logged('F9 overlay sync failed:'));
      host.showOverlay().catch(() => undefined);
      sendSessionSummaries();
    },

    requestSessions: sendSessionSummaries,

    idle,

    stop() {
      clearTimeout(firstSummaries);
      gesture.dispose();
      unsubscribe();
    },
  };
}
