// A masked key field with an eye button at its right end that shows or
// masks the text.
export function KeyInput(props: {
  label: string;
  placeholder: string;
  value: string;
  shown: boolean;
  onToggle(): void;
  onChange(text: string): void;
}) {
  const { shown } = props;
  return (
    <div className="key-field">
      <input
        type={shown ? 'text' : 'password'}
        aria-label={props.label}
        placeholder={props.placeholder}
        autoComplete="off"
        spellCheck={false}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      <button
        type="button"
        className="eye"
        aria-label={shown ? 'Hide key' : 'Show key'}
        title={shown ? 'Hide' : 'Show'}
        onClick={props.onToggle}
      >
        <EyeIcon open={!shown} />
      </button>
    </div>
  );
}

function EyeIcon({ open }: { open: boolean }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width="16"
      height="16"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      aria-hidden="true"
    >
      <path d="M2 12s3.6-6.5 10-6.5S22 12 22 12s-3.6 6.5-10 6.5S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {!open && <path d="M4 4l16 16" strokeLinecap="round" />}
    </svg>
  );
}
