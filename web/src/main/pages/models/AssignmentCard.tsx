// One job's card: which provider serves it and with which model. A provider
// without a saved key cannot be chosen; the one already chosen stays.
import { useState } from 'react';
import { PROVIDERS, ProviderLogo } from '../../common/providers';
import { formatShutdownDate, modelStatus, useLiveModels, type LiveList } from '../../engine/models';
import { hasKey, resolveSttRoute } from '../../engine/providers';
import type { Settings } from '../../data/settings';
import { modelButtons, type Assignment } from './assignments';
import type { Choices } from './choices';
import { ModelPicker, type ModelPickerProps } from './ModelPicker';
import { LocalChoiceButton, OfflineVoiceNote } from './OfflineVoice';
import { LOCAL_PROVIDER } from '../../engine/local';

export interface AssignmentCardProps {
  assignment: Assignment;
  choices: Choices;
  stored: Settings;
  onChoice(key: keyof Choices, value: string): void;
  picker: Omit<ModelPickerProps, 'value' | 'onChange'>;
}

// The custom server's model for a job whose own field is blank.
function customDefault(a: Assignment, choices: Choices): string {
  return (a.speech ? choices.customSttModel : choices.customChatModel).trim();
}

// What a model button says about the model's future, if anything.
function modelBadge(status: ReturnType<typeof modelStatus>): string {
  switch (status.state) {
    case 'retiring':
      return `retires on ${formatShutdownDate(status.on)}`;
    case 'retired':
      return 'retired';
    case 'unlisted':
      return 'not offered to your key';
    default:
      return '';
  }
}

export function AssignmentCard({
  assignment: a,
  choices,
  stored,
  onChoice,
  picker,
}: AssignmentCardProps) {
  const current = choices[a.providerKey];
  const model = choices[a.modelKey];
  const setModel = (id: string) => onChoice(a.modelKey, id);
  // Shutdown dates are read against the time the page was opened.
  const [now] = useState(() => Date.now());
  const buttons = modelButtons(current, a.speech, now);
  // The provider's own list, when it was read: shutdown dates and models it no longer offers.
  const live = useLiveModels((s) => (s.lists as Record<string, LiveList | undefined>)[current]);
  const badge = (id: string) =>
    modelBadge(
      modelStatus(current, id, a.speech ? 'transcription' : 'chat', now, {
        live: live?.models,
      }),
    );
  const local = a.speech && current === LOCAL_PROVIDER;
  return (
    <section className="card assignment-card" aria-label={a.title}>
      <div className="assignment-head">
        <h3>{a.title}</h3>
        <span className="info-dot" title={a.info}>
          i
        </span>
      </div>
      <div className="choice-row" role="group" aria-label={`${a.title} provider`}>
        {a.providers.map((p) => {
          const keyed = hasKey(stored, p);
          const selected = p === current;
          const label = PROVIDERS[p].short ?? PROVIDERS[p].label;
          return (
            <button
              key={p}
              type="button"
              className={`choice${selected ? ' selected' : ''}${!keyed && !selected ? ' unavailable' : ''}`}
              aria-pressed={selected}
              disabled={!keyed && !selected}
              title={keyed ? label : `${label} — add key first`}
              onClick={() => {
                if (keyed && !selected) onChoice(a.providerKey, p);
              }}
            >
              <ProviderLogo provider={p} size={16} />
              {label}
            </button>
          );
        })}
        {a.speech && (
          <LocalChoiceButton
            selected={local}
            onChoose={() => onChoice(a.providerKey, LOCAL_PROVIDER)}
          />
        )}
      </div>
      {local ? (
        <OfflineVoiceNote chosen />
      ) : current === 'groq' ? (
        <div className="fixed-model">
          <span className="mono">{a.groqModel}</span>
          <span className="fixed-word">Fixed</span>
        </div>
      ) : (
        <>
          {current === 'openrouter' ? (
            <ModelPicker {...picker} value={model} onChange={setModel} />
          ) : (
            <div className="choice-row" role="group" aria-label={`${a.title} model`}>
              {buttons.map((m) => (
                <button
                  key={m.id}
                  type="button"
                  className={`choice${m.id === model ? ' selected' : ''}`}
                  aria-pressed={m.id === model}
                  onClick={() => setModel(m.id)}
                >
                  {m.label}
                  {badge(m.id) && (
                    <>
                      {' '}
                      <span className="model-badge">{badge(m.id)}</span>
                    </>
                  )}
                </button>
              ))}
            </div>
          )}
          <input
            className="model-input mono"
            placeholder={
              current === 'custom'
                ? customDefault(a, choices) || 'Model name on your server'
                : 'Optional custom model id'
            }
            aria-label={`${a.title} model id`}
            spellCheck={false}
            value={model}
            onChange={(e) => setModel(e.target.value)}
          />
        </>
      )}
      {!local && !hasKey(stored, current) && (
        <div className="warn-line">
          {current === 'custom'
            ? 'The custom server is not connected yet. Corvane will fall back to a connected provider until you connect it.'
            : 'This assignment has no key. Corvane will fall back to a connected provider until you add one.'}
        </div>
      )}
      {current === 'custom' && model.trim() === '' && customDefault(a, choices) === '' && (
        <div className="warn-line">
          No model name: enter one here or on the Custom (OpenAI-compatible) card.
        </div>
      )}
      {a.speech && !local && !resolveSttRoute(stored) && <OfflineVoiceNote chosen={false} />}
    </section>
  );
}
