// The dictation language: which language speech-to-text expects and the
// polish and transform keep. "Auto-detect" lets the service decide.
import { AUTO_DETECT, DICTATION_LANGUAGES } from '../../engine/text';

// Each language under its own name, in that name's order.
const OPTIONS = [...DICTATION_LANGUAGES].sort((a, b) => a.name.localeCompare(b.name));

export function LanguageSection(props: { value: string; onChange(code: string): void }) {
  return (
    <section className="settings-section row-section" aria-label="Dictation language">
      <div>
        <h2>Dictation language</h2>
        <p className="setting-desc">
          The language you speak. Transcripts, polish and transforms keep it; Auto-detect lets the
          voice provider decide for each recording.
        </p>
      </div>
      <select
        className="language-select"
        aria-label="Dictation language"
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      >
        <option value={AUTO_DETECT}>Auto-detect</option>
        {OPTIONS.map((l) => (
          <option key={l.code} value={l.code} lang={l.code}>
            {l.name}
          </option>
        ))}
      </select>
    </section>
  );
}
