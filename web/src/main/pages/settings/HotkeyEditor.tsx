// The three hotkey rows with their capture buttons, the conflict message and
// the reset to the default keys.
import {
  HOTKEY_LABELS,
  hotkeyConflict,
  hotkeyDisplayName,
  type AppHotkeys,
  type HotkeyFeature,
} from '../../../shared/hotkeys';

const ROWS: readonly { key: HotkeyFeature; description: string }[] = [
  { key: 'transcribe', description: 'Hold to dictate; release to paste at your cursor.' },
  { key: 'askAi', description: 'Hold to ask Corvane; release to send.' },
  {
    key: 'transform',
    description:
      'Hold to speak an edit instruction; the selected text will be replaced when you release.',
  },
];

export interface HotkeyEditorProps {
  hotkeys: AppHotkeys;
  capturing: HotkeyFeature | null;
  onCapture(row: HotkeyFeature): void;
  onReset(): void;
}

export function HotkeyEditor({ hotkeys, capturing, onCapture, onReset }: HotkeyEditorProps) {
  const conflict = hotkeyConflict(hotkeys);
  return (
    <div className="hotkey-editor">
      {conflict && (
        <div className="conflict" role="alert">
          {conflict}
        </div>
      )}
      {ROWS.map(({ key, description }) => (
        <div className="setting-row" key={key}>
          <div className="setting-text">
            <div className="setting-title">{HOTKEY_LABELS[key]}</div>
            <div className="setting-desc">{description}</div>
          </div>
          <button
            type="button"
            className={`hotkey-button${capturing === key ? ' capturing' : ''}`}
            aria-label={`${HOTKEY_LABELS[key]} shortcut`}
            onClick={() => onCapture(key)}
          >
            {capturing === key ? 'Press keys…' : hotkeyDisplayName(hotkeys[key])}
          </button>
        </div>
      ))}
      <button type="button" className="link-button" onClick={onReset}>
        Reset to F8 / F9 / F10
      </button>
    </div>
  );
}
