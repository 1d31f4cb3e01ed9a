// The Settings page: hotkeys, overlay position, system prompt and switches,
// saved by themselves 450 ms after the last change (at once when the page is
// left) and pushed to the host, the pill and the overlay on every save; then
// the two resets and the footer. Main page event loop.
import { useEffect, useRef, useState } from 'react';
import { PageHeader, Toggle } from '../../common/ui';
import { useAutoSave } from '../../common/useAutoSave';
import {
  defaultHotkeys,
  normaliseHotkeys,
  type HotkeyBinding,
  type HotkeyFeature,
} from '../../../shared/hotkeys';
import { platformWords } from '../../../shared/platform';
import { providerLabel } from '../../engine/providers';
import { LOCAL_PROVIDER, LOCAL_PROVIDER_LABEL } from '../../engine/local';
import { saveSettings } from '../../data/persistence';
import { wipeAllData } from '../../data/wipe';
import { usePageState } from '../../data/pageState';
import type { Settings } from '../../data/settings';
import { localFromSettings, type LocalKey, type LocalValues } from './form';
import { DesktopSection } from './DesktopSection';
import { HotkeyEditor } from './HotkeyEditor';
import { LanguageSection } from './LanguageSection';
import { MicrophoneSection } from './MicrophoneSection';
import { OfflineModelSection } from './OfflineModelSection';
import { PasteMethodSection } from './PasteMethodSection';
import { DangerZone, Footer, SetupWizard } from './Resets';
import { saveSettingsPage } from './saveFlow';
import { useHotkeyCapture } from './useHotkeyCapture';
import '../../common/controls.css';
import './settings.css';

export const SAVED_STATUS_MS = 1500;

// Swapped in tests: the real one starts the whole main page again.
export const mainPage = { reload: () => window.location.reload() };

const POSITIONS = [
  ['left', 'Left'],
  ['right', 'Right'],
  ['top', 'Top'],
  ['bottom', 'Bottom'],
] as const;

function providersLine(s: Settings): string {
  const general = s.aiProvider || 'groq';
  const label = (p: string | undefined, fallback: string) => providerLabel(p || fallback);
  const voice =
    s.sttProvider === LOCAL_PROVIDER ? LOCAL_PROVIDER_LABEL : label(s.sttProvider, 'groq');
  return `Voice: ${voice} · F9: ${label(s.f9Provider, general)} · F10: ${label(
    s.f10Provider,
    general,
  )} · Polish: ${label(s.polishProvider, general)}`;
}

export function SettingsPage() {
  const stored = usePageState((s) => s.settings);
  const [local, setLocalState] = useState<LocalValues>(() => localFromSettings(stored));
  const [status, setStatus] = useState<'idle' | 'saving' | 'saved'>('idle');
  const localRef = useRef(local);
  // Values edited since the last save: a reload from the stored settings
  // while their save is pending keeps them.
  const edited = useRef(new Set<LocalKey>());
  const statusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const save = async () => {
    const snapshot = localRef.current;
    const outcome = await saveSettingsPage(snapshot, () => {
      edited.current.clear();
      setStatus('saving');
    });
    if (outcome === 'unchanged') edited.current.clear();
    if (outcome !== 'saved') return;
    setStatus('saved');
    clearTimeout(statusTimer.current);
    statusTimer.current = setTimeout(() => setStatus('idle'), SAVED_STATUS_MS);
  };
  const autoSave = useAutoSave(save);
  useEffect(() => () => clearTimeout(statusTimer.current), []);

  // The stored settings changed (a save, or elsewhere: an overlay moved).
  useEffect(
    () =>
      usePageState.subscribe((s, prev) => {
        if (s.settings === prev.settings) return;
        const fresh = localFromSettings(s.settings);
        for (const k of edited.current)
          (fresh as unknown as Record<string, unknown>)[k] = localRef.current[k];
        localRef.current = fresh;
        setLocalState(fresh);
      }),
    [],
  );

  const change = <K extends LocalKey>(key: K, value: LocalValues[K]) => {
    const next = { ...localRef.current, [key]: value };
    localRef.current = next;
    edited.current.add(key);
    setLocalState(next);
    autoSave.schedule();
  };

  const capture = useHotkeyCapture(
    () => normaliseHotkeys(usePageState.getState().settings.hotkeys),
    (row: HotkeyFeature, binding: HotkeyBinding) =>
      change('hotkeys', { ...localRef.current.hotkeys, [row]: binding }),
  );

  const wipe = async () => {
    // A save still pending must not write the old settings back.
    autoSave.cancel();
    await wipeAllData();
    mainPage.reload();
  };

  const rerunSetup = () => {
    const settings = { ...usePageState.getState().settings, onboardingDone: false };
    usePageState.getState().setSettings(settings);
    void saveSettings(settings);
  };

  const words = platformWords();
  const free = local.f9OverlayFreePosition;
  const subtitle =
    'Changes save automatically' +
    (status === 'saving' ? ' · Saving…' : status === 'saved' ? ' · Saved' : '');

  return (
    <div className="page settings-page">
      <PageHeader title="Settings" subtitle={subtitle} />

      <section className="settings-section" aria-label="Keyboard shortcuts">
        <h2>Keyboard shortcuts</h2>
        <p className="setting-desc">
          Hold each shortcut while speaking. Click a shortcut to record a new combination (Esc
          cancels). Use the "Transform selection" shortcut to speak an edit instruction that will
          replace the selected text in-place.
        </p>
        <HotkeyEditor
          hotkeys={local.hotkeys}
          capturing={capture.capturing}
          onCapture={capture.toggle}
          onLeave={capture.stop}
          onReset={() => change('hotkeys', defaultHotkeys())}
        />
      </section>

      <DesktopSection />

      <section className="settings-section row-section" aria-label="Models & providers">
        <div>
          <h2>Models &amp; providers</h2>
          <p className="setting-desc">{providersLine(stored)}</p>
        </div>
        <button
          type="button"
          className="btn"
          onClick={() => usePageState.getState().setCurrentPage('models')}
        >
          Open →
        </button>
      </section>

      <MicrophoneSection
        deviceId={local.microphoneDeviceId}
        label={local.microphoneLabel}
        onChange={(deviceId, label) => {
          change('microphoneDeviceId', deviceId);
          change('microphoneLabel', label);
        }}
      />

      <PasteMethodSection
        rules={local.pasteRules}
        onChange={(rules) => change('pasteRules', rules)}
      />

      <LanguageSection
        value={local.dictationLanguage}
        onChange={(code) => change('dictationLanguage', code)}
      />

      <OfflineModelSection
        value={local.offlineModelKeepMinutes}
        onChange={(minutes) => change('offlineModelKeepMinutes', minutes)}
      />

      <section className="settings-section" aria-label="F9 panel position">
        <h2>F9 panel position</h2>
        <p className="setting-desc">
          {free
            ? 'With Free on, drag the header and resize from the corner when F9 is active.'
            : 'Where the chat panel appears when you hold F9.'}
        </p>
        <div className="position-grid">
          {POSITIONS.map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={`choice${local.f9OverlayPosition === value ? ' selected' : ''}`}
              aria-pressed={local.f9OverlayPosition === value}
              disabled={free}
              onClick={() => change('f9OverlayPosition', value)}
            >
              {label}
            </button>
          ))}
        </div>
        <hr />
        <SwitchRow
          title="Free position"
          description="Move and resize the F9 panel anywhere on your screen."
          label="Toggle free panel position"
          checked={free}
          onChange={(on) => change('f9OverlayFreePosition', on)}
        />
      </section>

      <section className="settings-section" aria-label="F9 System Prompt">
        <h2>F9 System Prompt</h2>
        <p className="setting-desc">
          This system message shapes how the AI responds to your voice queries.
        </p>
        <textarea
          className="system-prompt"
          rows={5}
          aria-label="F9 System Prompt"
          value={local.systemPrompt}
          onChange={(e) => change('systemPrompt', e.target.value)}
        />
      </section>

      <section className="settings-section switches">
        <SwitchRow
          title="Show recording pill"
          description="When off, the floating pill never appears and flows run headless."
          label="Toggle recording pill"
          checked={local.showRecordingIndicator}
          onChange={(on) => change('showRecordingIndicator', on)}
        />
        <SwitchRow
          title="Restore clipboard after paste"
          description="When enabled, Corvane will preserve and restore your clipboard around F8 and Transform operations so your previous clipboard contents are not lost."
          label="Toggle clipboard restore"
          checked={local.preserveClipboard}
          onChange={(on) => change('preserveClipboard', on)}
        />
        <SwitchRow
          title="Pause other audio while recording"
          description="Music and videos that are playing pause while you speak and play on when the recording ends."
          label="Toggle pausing other audio"
          checked={local.pauseMediaWhileRecording}
          onChange={(on) => change('pauseMediaWhileRecording', on)}
        />
        <SwitchRow
          title={words.startAtLogin}
          description="Launch Corvane automatically when your computer starts so your shortcuts always work."
          label={words.startAtLoginToggle}
          checked={local.autoStart}
          onChange={(on) => change('autoStart', on)}
        />
        <SwitchRow
          title="F8 Dictionary & Vocabulary"
          description="Apply custom vocabulary biasing and automatic word replacements to F8 voice dictation."
          label="Toggle F8 dictionary"
          checked={local.dictionaryEnabledF8}
          onChange={(on) => change('dictionaryEnabledF8', on)}
        />
        <SwitchRow
          title="F10 Transform Dictionary"
          description="Apply custom vocabulary rules and word replacements to F10 selection transforms."
          label="Toggle F10 dictionary"
          checked={local.dictionaryEnabledF10}
          onChange={(on) => change('dictionaryEnabledF10', on)}
        />
      </section>

      <DangerZone onWipe={wipe} />
      <SetupWizard onRerun={rerunSetup} />
      <Footer />
    </div>
  );
}

function SwitchRow(props: {
  title: string;
  description: string;
  label: string;
  checked: boolean;
  onChange(on: boolean): void;
}) {
  return (
    <div className="setting-row">
      <div className="setting-text">
        <div className="setting-title">{props.title}</div>
        <div className="setting-desc">{props.description}</div>
      </div>
      <Toggle checked={props.checked} onChange={props.onChange} label={props.label} />
    </div>
  );
}
