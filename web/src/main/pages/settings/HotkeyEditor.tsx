// The three hotkey rows with their capture buttons, the conflict message and
// the reset to the default keys. A capturing button tells assistive
// technology how to get out of it (Escape), and moving the focus elsewhere
// in the page ends the capture.
import { useId } from 'react';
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
  /** The focus left the capturing button for another control of the page. */
  onLeave(row: HotkeyFeature): void;
  onReset(): void;
}

export const CAPTURE_HINT =
  'Recording a new shortcut: press the key combination you want. Press Escape to cancel and keep the current shortcut.';

export function HotkeyEditor({
  hotkeys,
  capturing,
  onCapture,
  onLeave,
  onReset,
}: HotkeyEditorProps) {
  const conflict = hotkeyConflict(hotkeys);
  const hintId = useId();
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
            aria-label={`${HOTKEY_LABELS[key]} shortcut: ${capturing === key ? 'Press keys…' : hotkeyDisplayName(hotkeys[key])}`}
            aria-describedby={capturing === key ? hintId : undefined}
            onClick={() => onCapture(key)}
            onBlur={(e) => {
              if (capturing === key && e.relatedTarget) onLeave(key);
            }}
          >
            {capturing === key ? 'Press keys…' : hotkeyDisplayName(hotkeys[key])}
          </button>
        </div>
      ))}
      <span id={hintId} className="visually-hidden" aria-live="polite">
        {capturing ? CAPTURE_HINT : ''}
      </span>
      <button type="button" className="link-button" onClick={onReset}>
        Reset to F8 / F9 / F10
      </button>
    </div>
  );
}
