// The smart search field of the list pages: a magnifier at the left, the
// page's placeholder, and a small spinning ring at the right while the typed
// text has not reached the query yet.
import { SEARCH_TEXTS } from '../search';
import './list.css';

export interface SearchBoxProps {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  pending: boolean;
}

export function SearchBox({ value, onChange, placeholder, pending }: SearchBoxProps) {
  return (
    <div className="search-box">
      <svg className="search-glyph" viewBox="0 0 16 16" aria-hidden="true">
        <circle cx="7" cy="7" r="4.6" fill="none" stroke="currentColor" strokeWidth="1.6" />
        <path d="M10.4 10.4 14 14" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
      </svg>
      <input
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => onChange(e.target.value)}
      />
      {pending && (
        <span
          className="search-pending"
          title={SEARCH_TEXTS.pending}
          aria-label={SEARCH_TEXTS.pending}
          role="status"
        />
      )}
    </div>
  );
}
