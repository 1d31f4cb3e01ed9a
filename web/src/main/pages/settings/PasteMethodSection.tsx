// How dictated and rewritten text reaches each application: a list of
// rules, application (its executable or window class) → paste method. The
// application is typed or picked from the recent targets of the stored
// transcriptions. Without a rule, Ctrl+V, and in terminals Ctrl+Shift+V.
import { useState } from 'react';
import { usePageState } from '../../data/pageState';
import { PASTE_METHODS, appKey, type PasteMethod, type PasteRule } from '../../engine/text';

const RECENT_TARGETS = 8;

/** The applications the newest transcriptions went to, newest first, each once. */
export function recentTargets(records: readonly { target?: string }[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of records) {
    const name = (r.target ?? '').trim();
    if (!name || seen.has(appKey(name))) continue;
    seen.add(appKey(name));
    out.push(name);
    if (out.length === RECENT_TARGETS) break;
  }
  return out;
}

function MethodSelect(props: {
  label: string;
  value: PasteMethod;
  onChange(method: PasteMethod): void;
}) {
  return (
    <select
      className="language-select"
      aria-label={props.label}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value as PasteMethod)}
    >
      {PASTE_METHODS.map(([id, label]) => (
        <option key={id} value={id}>
          {label}
        </option>
      ))}
    </select>
  );
}

export function PasteMethodSection(props: {
  rules: PasteRule[];
  onChange(rules: PasteRule[]): void;
}) {
  const transcriptions = usePageState((s) => s.transcriptions);
  const [app, setApp] = useState('');
  const [method, setMethod] = useState<PasteMethod>('ctrl_v');
  const taken = new Set(props.rules.map((r) => appKey(r.app)));
  const recent = recentTargets(transcriptions).filter((name) => !taken.has(appKey(name)));
  const name = app.trim();
  const canAdd = name !== '' && !taken.has(appKey(name));

  const add = () => {
    if (!canAdd) return;
    props.onChange([...props.rules, { app: name, method }]);
    setApp('');
    setMethod('ctrl_v');
  };
  const change = (i: number, next: PasteMethod) =>
    props.onChange(props.rules.map((r, j) => (j === i ? { ...r, method: next } : r)));
  const remove = (i: number) => props.onChange(props.rules.filter((_, j) => j !== i));

  return (
    <section className="settings-section" aria-label="Paste method">
      <h2>Paste method</h2>
      <p className="setting-desc">
        How text is pasted into an application. Without a rule Corvane presses Ctrl+V (in terminals
        Ctrl+Shift+V). "Type the text" types it key by key, for fields that refuse pastes, and
        leaves your clipboard alone.
      </p>
      {props.rules.length > 0 && (
        <ul className="paste-rules" aria-label="Paste rules">
          {props.rules.map((r, i) => (
            <li key={appKey(r.app)} className="paste-rule">
              <span className="paste-rule-app">{r.app}</span>
              <MethodSelect
                label={`Paste method for ${r.app}`}
                value={r.method}
                onChange={(m) => change(i, m)}
              />
              <button
                type="button"
                className="btn"
                aria-label={`Remove rule for ${r.app}`}
                onClick={() => remove(i)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <form
        className="paste-rule paste-rule-new"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input
          className="paste-rule-input"
          aria-label="Application"
          placeholder="Executable or window class, e.g. xterm"
          list="paste-rule-recent"
          value={app}
          onChange={(e) => setApp(e.target.value)}
        />
        <datalist id="paste-rule-recent">
          {recent.map((n) => (
            <option key={n} value={n} />
          ))}
        </datalist>
        <MethodSelect label="Paste method for the new rule" value={method} onChange={setMethod} />
        <button type="submit" className="btn" disabled={!canAdd}>
          Add rule
        </button>
      </form>
      {recent.length > 0 && (
        <p className="setting-desc paste-rule-recent">
          Recent:{' '}
          {recent.map((n) => (
            <button
              key={n}
              type="button"
              className="choice"
              aria-label={`Use ${n}`}
              onClick={() => setApp(n)}
            >
              {n}
            </button>
          ))}
        </p>
      )}
    </section>
  );
}
