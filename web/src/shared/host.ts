// The typed host bridge: one function per host command and one typed
// listener per event. Components call these, never the raw invoke.
import type { AppHotkeys } from './hotkeyTypes';

export type { AppHotkeys, HotkeyBinding } from './hotkeyTypes';

interface RawBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): Promise<() => void>;
}

function bridge(): RawBridge {
  const b = (globalThis as { __corvane?: RawBridge }).__corvane;
  if (!b) throw new Error('The host bridge is not available in this page');
  return b;
}

// The host rejects with its error string; callers get an Error carrying it.
async function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await bridge().invoke(command, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
}

// ---- Records that cross the bridge ----

export interface OverlayChatMessage {
  role: string;
  content: string;
}
export interface ChatSyncPayload {
  continuous: boolean;
  messages: OverlayChatMessage[];
}
export interface ActiveApp {
  exe: string;
  title: string;
  /** The window's class (X11 WM_CLASS, a Wayland app_id); "" when none (absent from older hosts). */
  windowClass?: string;
}
/** How `paste_text` delivers: a paste shortcut, or typing the text. */
export type PasteMethod = 'ctrl_v' | 'ctrl_shift_v' | 'shift_insert' | 'type';
/** The PRIMARY selection: its text, and whether the application in front owns it. */
export interface PrimarySelection {
  available: boolean;
  text: string | null;
  fromFront: boolean;
}
export interface FreeBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface OverlayLayoutArgs {
  position: string;
  free: boolean;
  x?: number | null;
  y?: number | null;
  width?: number | null;
  height?: number | null;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface FailedClipInfo {
  /** The clip's id: 1 to 64 of [A-Za-z0-9-]. */
  name: string;
  /** When it was recorded, ms since the epoch. */
  time: number;
  /** The target application profile id. */
  profile: string;
  durationMs: number;
  mimeType: string;
}
export interface FailedClipRecord extends FailedClipInfo {
  /** The audio, standard Base64. */
  audio: string;
}
/** What the host's offline speech engine can do, as of its last job. */
export interface LocalSttStatus {
  available: boolean;
  /** Why not, when not available. */
  reason: string;
  loaded: boolean;
  /** ISO 639-1 codes the model understands. */
  languages: string[];
  /** What the loaded model holds in memory; 0 when unloaded. */
  memoryBytes: number;
  /** The model's name. */
  model: string;
  /** The engine in use: "pocketsphinx" or "whisper" ("" when none). */
  engine?: string;
  /** Its text has capitals and punctuation of its own. */
  punctuates?: boolean;
  /** The Whisper model id chosen ("" for none); the fallback serves while it is missing. */
  selected?: string;
}
/** One downloadable Whisper model, with what is on disk and any download. */
export interface LocalModelInfo {
  id: string;
  label: string;
  multilingual: boolean;
  approxBytes: number;
  speed: string;
  installed: boolean;
  bytes: number;
  /** Bytes of an interrupted download kept for a resume. */
  partialBytes: number;
  state: LocalModelState;
  received: number;
  /** The whole file's size; -1 while unknown. */
  total: number;
  error: string;
}
export type LocalModelState =
  'idle' | 'downloading' | 'verifying' | 'done' | 'failed' | 'cancelled';
export interface LocalModelProgress {
  id: string;
  state: LocalModelState;
  received: number;
  total: number;
  error: string;
}
export interface LocalTranscript {
  /** The tidied sentence; "" when nothing was heard. */
  text: string;
  model: string;
}
export interface PhysicalPosition {
  x: number;
  y: number;
}
/** One earlier conversation in the overlay's history view. */
export interface SessionSummary {
  id: string;
  timestamp: number;
  model: string;
  /** The conversation's first question. */
  title: string;
  /** Its last answer without reasoning. */
  preview: string;
  /** How many questions it holds. */
  turns: number;
}
export interface ToastPayload {
  message: string;
  /** "error" for failures; anything else gives the normal look. */
  status?: string;
}
export interface PillContextPayload {
  appId: string | null;
  icon: string | null;
  label: string | null;
}

// ---- The program's commands ----

// `terminal`: the target is a terminal emulator, which takes the shortcuts
// with Shift added where the platform's terminals need that (Linux).
export const simulateCopy = (terminal = false) => call<null>('simulate_copy', { terminal });
export const simulatePaste = (terminal = false) => call<null>('simulate_paste', { terminal });
export const simulatePastePlain = (terminal = false) =>
  call<null>('simulate_paste_plain', { terminal });
// The text on the clipboard (and in PRIMARY for Shift+Insert) and the
// keystrokes in one call; "type" types it, leaving the clipboard alone.
export const pasteTextBy = (text: string, method: PasteMethod, terminal = false) =>
  call<null>('paste_text', { text, method, terminal });
export const getActiveApp = () => call<ActiveApp>('get_active_app');
// Other audio while a recording runs: the players paused (by bus name), and
// all of them playing again.
export const mediaPause = () => call<string[]>('media_pause');
export const mediaResume = () => call<null>('media_resume');
export const setHotkeys = (hotkeys: AppHotkeys) => call<null>('set_hotkeys', { hotkeys });
export const secretGet = (account: string) => call<string | null>('secret_get', { account });
export const secretSet = (account: string, secret: string) =>
  call<null>('secret_set', { account, secret });
export const secretDelete = (account: string) => call<null>('secret_delete', { account });
export const showOverlay = () => call<null>('show_overlay');
export const hideOverlay = () => call<null>('hide_overlay');
export const isOverlayFree = () => call<boolean>('is_overlay_free');
export const setOverlayLayout = (layout: OverlayLayoutArgs) =>
  call<null>('set_overlay_layout', { ...layout });
export const saveOverlayFreeBounds = () => call<null>('save_overlay_free_bounds');
export const overlayAppendToken = (token: string) => call<null>('overlay_append_token', { token });
export const overlayStreamEnd = () => call<null>('overlay_stream_end');
export const overlaySyncChat = (continuous: boolean, messages: OverlayChatMessage[]) =>
  call<null>('overlay_sync_chat', {
    continuous,
    messages: messages.map((m) => ({ role: m.role, content: m.content })),
  });
export const showRecordingPill = () => call<null>('show_recording_pill');
export const hideRecordingPill = () => call<null>('hide_recording_pill');
export const ensurePillVisible = () => call<null>('ensure_pill_visible');
export const setPillState = (state: string) => call<null>('set_pill_state', { state });
export const setPillDisabled = (disabled: boolean) => call<null>('set_pill_disabled', { disabled });
// Dictations whose transcription failed, kept in the data folder until a
// retry succeeds, the user discards them, or they age out.
export const failedClipSave = (clip: FailedClipRecord) =>
  call<null>('failed_clip_save', {
    name: clip.name,
    time: clip.time,
    profile: clip.profile,
    durationMs: clip.durationMs,
    mimeType: clip.mimeType,
    audio: clip.audio,
  });
export const failedClipList = () => call<FailedClipInfo[]>('failed_clip_list');
export const failedClipRead = (name: string) =>
  call<FailedClipRecord>('failed_clip_read', { name });
export const failedClipDelete = (name: string) => call<boolean>('failed_clip_delete', { name });
// Speech to text on this computer, with no key and no network. Loading and
// transcribing answer once the host's speech thread is done.
export const localSttStatus = () => call<LocalSttStatus>('local_stt_status');
export const localSttLoad = (keepLoadedMinutes: number) =>
  call<LocalSttStatus>('local_stt_load', { keepLoadedMinutes });
/**
 * `audio`: 16-bit little-endian mono samples in Base64; `language`: an ISO
 * 639-1 code, or "auto" for the model to decide.
 */
export const localSttTranscribe = (audio: string, sampleRate: number, language: string) =>
  call<LocalTranscript>('local_stt_transcribe', { audio, sampleRate, language });
/** Chooses the Whisper model by id ("" for the built-in engine); answers the status. */
export const localSttSelect = (model: string) =>
  call<LocalSttStatus>('local_stt_select', { model });
// The downloadable Whisper models: the list, and downloads whose progress
// follows as "local-model-progress" events.
export const localModelsList = () =>
  call<{ models: LocalModelInfo[]; engineBuilt: boolean }>('local_models_list');
/** `source`: the address of the folder the model files are under. */
export const localModelDownload = (id: string, source: string) =>
  call<null>('local_model_download', { id, source });
export const localModelCancel = (id: string) => call<null>('local_model_cancel', { id });
export const localModelDelete = (id: string) => call<null>('local_model_delete', { id });
// Removes everything the program wrote in its data folder: store files, the
// unreadable ones moved aside, kept clips (the user wipes all data).
export const wipeDataFolder = () => call<null>('wipe_data_folder');
// The one origin the custom server connector may reach ("" for none): the
// host checks it and serves the connector's policy with it from now on.
export const setCustomApiOrigin = (origin: string) =>
  call<null>('set_custom_api_origin', { origin });

// ---- Framework facilities ----

export const storeLoad = (path: string) => call<null>('store_load', { path });
export const storeGet = <T = unknown>(path: string, key: string) =>
  call<T | null>('store_get', { path, key });
/** A stretch of the list under `key`: `count` items from `start` on (any other value whole). */
export const storeGetSlice = <T = unknown>(
  path: string,
  key: string,
  start: number,
  count: number,
) => call<T | null>('store_get', { path, key, start, count });
export const storeSet = (path: string, key: string, value: unknown) =>
  call<null>('store_set', { path, key, value });
/** Replaces `deleteCount` items from `start` on in the list under `key`, which must be `length` long. */
export const storeSplice = (
  path: string,
  key: string,
  start: number,
  deleteCount: number,
  items: readonly unknown[],
  length: number,
) => call<null>('store_splice', { path, key, start, deleteCount, items, length });
export const storeDelete = (path: string, key: string) =>
  call<boolean>('store_delete', { path, key });
export const storeClear = (path: string) => call<null>('store_clear', { path });
export const storeSave = (path: string) => call<null>('store_save', { path });
export const storeEntries = (path: string) =>
  call<Record<string, unknown>>('store_entries', { path });
export const clipboardReadText = () => call<string | null>('clipboard_read_text');
export const clipboardWriteText = (text: string) => call<null>('clipboard_write_text', { text });
// How often other applications have read our clipboard text since we last
// wrote it; -1 when the window system does not say.
export const clipboardReadCount = () => call<number>('clipboard_read_count');
export const primarySelection = () => call<PrimarySelection>('primary_selection');
export const primaryWriteText = (text: string) => call<null>('primary_write_text', { text });
export const autostartEnable = () => call<null>('autostart_enable');
export const autostartDisable = () => call<null>('autostart_disable');
export const autostartIsEnabled = () => call<boolean>('autostart_is_enabled');
export const openUrl = (url: string) => call<null>('open_url', { url });
/** The backends in force on this desktop and what they cannot do here. */
export interface DesktopSupport {
  session: 'x11' | 'wayland';
  desktop: string;
  keys: string;
  keystrokes: string;
  clipboard: string;
  foreground: string;
  limits: string[];
}
export const desktopSupport = () => call<DesktopSupport>('desktop_support');
export const windowMinimize = () => call<null>('window_minimize');
export const windowHide = () => call<null>('window_hide');
export const windowShow = () => call<null>('window_show');
export const windowSetFocus = () => call<null>('window_set_focus');
export const windowInnerSize = () => call<PhysicalSize>('window_inner_size');
export const windowOuterPosition = () => call<PhysicalPosition>('window_outer_position');
export const windowScaleFactor = () => call<number>('window_scale_factor');
export const windowSetSize = (width: number, height: number) =>
  call<null>('window_set_size', { width, height });
export const windowStartDragging = () => call<null>('window_start_dragging');
export const windowSetIgnoreCursorEvents = (ignore: boolean) =>
  call<null>('window_set_ignore_cursor_events', { ignore });
// A page event to all of its receivers, or to one of them.
export const emitEvent = <E extends PageEventName>(event: E, payload?: PageEvents[E]) =>
  call<null>('emit', { event, payload: payload ?? null });
export const emitTo = <E extends PageEventName>(
  target: PageEventReceiver<E>,
  event: E,
  payload?: PageEvents[E],
) => call<null>('emit_to', { target, event, payload: payload ?? null });

// Every command of the host catalogue, by its host name.
export const COMMANDS = {
  simulate_copy: simulateCopy,
  simulate_paste: simulatePaste,
  simulate_paste_plain: simulatePastePlain,
  paste_text: pasteTextBy,
  get_active_app: getActiveApp,
  media_pause: mediaPause,
  media_resume: mediaResume,
  set_hotkeys: setHotkeys,
  secret_get: secretGet,
  secret_set: secretSet,
  secret_delete: secretDelete,
  show_overlay: showOverlay,
  hide_overlay: hideOverlay,
  is_overlay_free: isOverlayFree,
  set_overlay_layout: setOverlayLayout,
  save_overlay_free_bounds: saveOverlayFreeBounds,
  overlay_append_token: overlayAppendToken,
  overlay_stream_end: overlayStreamEnd,
  overlay_sync_chat: overlaySyncChat,
  show_recording_pill: showRecordingPill,
  hide_recording_pill: hideRecordingPill,
  ensure_pill_visible: ensurePillVisible,
  set_pill_state: setPillState,
  set_pill_disabled: setPillDisabled,
  failed_clip_save: failedClipSave,
  failed_clip_list: failedClipList,
  failed_clip_read: failedClipRead,
  failed_clip_delete: failedClipDelete,
  local_stt_status: localSttStatus,
  local_stt_load: localSttLoad,
  local_stt_transcribe: localSttTranscribe,
  local_stt_select: localSttSelect,
  local_models_list: localModelsList,
  local_model_download: localModelDownload,
  local_model_cancel: localModelCancel,
  local_model_delete: localModelDelete,
  wipe_data_folder: wipeDataFolder,
  set_custom_api_origin: setCustomApiOrigin,
  store_load: storeLoad,
  store_get: storeGetSlice,
  store_set: storeSet,
  store_splice: storeSplice,
  store_delete: storeDelete,
  store_clear: storeClear,
  store_save: storeSave,
  store_entries: storeEntries,
  clipboard_read_text: clipboardReadText,
  clipboard_write_text: clipboardWriteText,
  clipboard_read_count: clipboardReadCount,
  primary_selection: primarySelection,
  primary_write_text: primaryWriteText,
  autostart_enable: autostartEnable,
  autostart_disable: autostartDisable,
  autostart_is_enabled: autostartIsEnabled,
  desktop_support: desktopSupport,
  open_url: openUrl,
  window_minimize: windowMinimize,
  window_hide: windowHide,
  window_show: windowShow,
  window_set_focus: windowSetFocus,
  window_inner_size: windowInnerSize,
  window_outer_position: windowOuterPosition,
  window_scale_factor: windowScaleFactor,
  window_set_size: windowSetSize,
  window_start_dragging: windowStartDragging,
  window_set_ignore_cursor_events: windowSetIgnoreCursorEvents,
  emit: emitEvent,
  emit_to: emitTo,
} as const;

// ---- Events ----

// Payloads of the events the host emits, and of the framework's window events.
export interface HostEvents {
  'f8-start': null;
  'f8-stop': null;
  'f9-start': null;
  'f9-stop': null;
  'transform-start': null;
  'transform-stop': null;
  'f9-overlay-escaped': null;
  navigate: string;
  'append-token': string;
  'stream-end': null;
  'sync-chat': ChatSyncPayload;
  'overlay-drag-enabled': boolean;
  'overlay-free-bounds-changed': FreeBounds;
  'pill-state': { state: string };
  'pill-recording': { recording: boolean };
  'pill-visibility': true | { state: 'processing' };
  'paste-last-transcription': null;
  'window-moved': PhysicalPosition;
  'window-resized': PhysicalSize;
  'local-model-progress': LocalModelProgress;
}

export const HOST_EVENTS: readonly (keyof HostEvents)[] = [
  'f8-start',
  'f8-stop',
  'f9-start',
  'f9-stop',
  'transform-start',
  'transform-stop',
  'f9-overlay-escaped',
  'navigate',
  'append-token',
  'stream-end',
  'sync-chat',
  'overlay-drag-enabled',
  'overlay-free-bounds-changed',
  'pill-state',
  'pill-recording',
  'pill-visibility',
  'paste-last-transcription',
  'window-moved',
  'window-resized',
  'local-model-progress',
];

// Listens for a host event; resolves to the function that stops listening.
export function listen<E extends keyof HostEvents>(
  event: E,
  cb: (payload: HostEvents[E]) => void,
): Promise<() => void> {
  return bridge().listen(event, cb as (payload: unknown) => void);
}

// ---- Page events ----

export type WindowLabel = 'main' | 'overlay' | 'pill';

// Payloads of the events the pages send one another through the host. The
// host passes on only these, from the windows that may send each to the
// windows that receive it (PAGE_EVENTS, the same table as the host's). A
// receiver still checks a payload's shape before use.
export interface PageEvents {
  'overlay-request-sessions': null;
  'overlay-select-session': string;
  'f9-new-chat': null;
  'f9-continuous-changed': boolean;
  'pill-confirm': Record<string, never>;
  'pill-cancel': Record<string, never>;
  'pill-ready': Record<string, never>;
  'overlay-sessions': SessionSummary[];
  'overlay-close-history': null;
  'hotkeys-changed': AppHotkeys;
  'show-toast': ToastPayload;
  'pill-context': PillContextPayload;
  'pill-state': { state: string };
  'pill-recording': { recording: boolean };
}
export type PageEventName = keyof PageEvents;

interface PageEventRoute {
  readonly from: readonly WindowLabel[];
  readonly to: readonly WindowLabel[];
}

export const PAGE_EVENTS = {
  'overlay-request-sessions': { from: ['overlay'], to: ['main'] },
  'overlay-select-session': { from: ['overlay'], to: ['main'] },
  'f9-new-chat': { from: ['overlay'], to: ['main'] },
  'f9-continuous-changed': { from: ['overlay'], to: ['main'] },
  'pill-confirm': { from: ['pill'], to: ['main'] },
  'pill-cancel': { from: ['pill'], to: ['main'] },
  'pill-ready': { from: ['pill'], to: ['main'] },
  'overlay-sessions': { from: ['main'], to: ['overlay'] },
  'overlay-close-history': { from: ['main'], to: ['overlay'] },
  'hotkeys-changed': { from: ['main'], to: ['overlay', 'pill'] },
  'show-toast': { from: ['main'], to: ['pill'] },
  'pill-context': { from: ['main'], to: ['pill'] },
  'pill-state': { from: ['main'], to: ['pill'] },
  'pill-recording': { from: ['main'], to: ['pill'] },
} as const satisfies Record<PageEventName, PageEventRoute>;

/** The windows that receive page event E. */
export type PageEventReceiver<E extends PageEventName> = (typeof PAGE_EVENTS)[E]['to'][number];
/** The page events window W may send. */
export type PageEventFrom<W extends WindowLabel> = {
  [E in PageEventName]: W extends (typeof PAGE_EVENTS)[E]['from'][number] ? E : never;
}[PageEventName];

// Listens for a page event sent by another page.
export function listenPageEvent<E extends PageEventName>(
  event: E,
  cb: (payload: PageEvents[E]) => void,
): Promise<() => void> {
  return bridge().listen(event, cb as (payload: unknown) => void);
}
