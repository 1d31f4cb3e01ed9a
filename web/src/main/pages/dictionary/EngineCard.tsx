// The two switches that turn the dictionary on or off for Dictation and for
// Transform; each change is saved at once.
import { usePageState } from '../../data/pageState';
import { saveSettings } from '../../data/persistence';
import { Toggle } from '../../common/ui';

type EngineSwitch = 'dictionaryEnabledF8' | 'dictionaryEnabledF10';

const ROWS: ReadonlyArray<{ key: EngineSwitch; title: string; text: string; label: string }> = [
  {
    key: 'dictionaryEnabledF8',
    title: 'F8 Dictation',
    text: 'Use custom words when you dictate',
    label: 'Toggle F8 Dictionary',
  },
  {
    key: 'dictionaryEnabledF10',
    title: 'F10 Transform',
    text: 'Use the same words when you transform selection',
    label: 'Toggle F10 Dictionary',
  },
];

function flip(key: EngineSwitch): void {
  const state = usePageState.getState();
  const settings = { ...state.settings, [key]: !state.settings[key] };
  state.setSettings({ [key]: settings[key] });
  void saveSettings(settings);
}

export function EngineCard() {
  const f8 = usePageState((s) => s.settings.dictionaryEnabledF8);
  const f10 = usePageState((s) => s.settings.dictionaryEnabledF10);
  const values: Record<EngineSwitch, boolean> = {
    dictionaryEnabledF8: f8,
    dictionaryEnabledF10: f10,
  };
  return (
    <div className="engine-card">
      {ROWS.map((row) => (
        <div key={row.key} className="engine-row">
          <div className="engine-text">
            <div className="engine-title">{row.title}</div>
            <div className="engine-desc">{row.text}</div>
          </div>
          <Toggle checked={values[row.key]} label={row.label} onChange={() => flip(row.key)} />
        </div>
      ))}
    </div>
  );
}
