// The toggle switch: a 44 × 24 px pill (32 × 18 px small) with a round
// handle, accent-coloured when on. Exposed to assistive technology as a switch.
export interface ToggleProps {
  checked: boolean;
  onChange: (on: boolean) => void;
  /** Accessible name. */
  label: string;
  /** The id of an element that says what the switch is about. */
  describedBy?: string;
  small?: boolean;
  disabled?: boolean;
}

export function Toggle({ checked, onChange, label, describedBy, small, disabled }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      aria-describedby={describedBy}
      disabled={disabled}
      className={`toggle${small ? ' toggle-small' : ''}${checked ? ' on' : ''}`}
      onClick={() => onChange(!checked)}
    >
      <span className="toggle-handle" />
    </button>
  );
}
