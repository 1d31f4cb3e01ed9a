// The custom server's card: base URL, optional key, the model names for
// speech-to-text and chat (typed, or chosen from the server's own list), and
// Connect, which stores the address and key once the server answered. The
// address is checked first (https, or http on a private network) and its
// origin admitted for the check only; a failed check leaves the stored one.
import { useState } from 'react';
import { PROVIDERS } from '../../common/providers';
import { checkBaseUrl, HTTP_NOTICE } from '../../engine/custom';
import { ConnectButton, ConnectionNote, ProviderHead, type Connection } from './ProviderCard';
import { KeyInput } from './KeyInput';

export interface CustomCardProps {
  url: string;
  savedUrl: string;
  keyField: string;
  savedKey: string;
  sttModel: string;
  chatModel: string;
  connection: Connection;
  /** The server's model ids after "List models" or Connect; null before. */
  listed: readonly string[] | null;
  /** The outcome of the last "List models" (a message), while none is running. */
  listing:
    { state: 'idle' } | { state: 'loading' } | { state: 'done'; message: string; error: boolean };
  onUrl(text: string): void;
  onKey(text: string): void;
  onSttModel(id: string): void;
  onChatModel(id: string): void;
  onListModels(): void;
  onConnect(): void;
}

// A field's visible name; the field carries its own accessible name.
function Caption({ text }: { text: string }) {
  return (
    <span className="field-caption" aria-hidden="true">
      {text}
    </span>
  );
}

function ModelField(props: {
  label: string;
  value: string;
  listed: readonly string[] | null;
  onChange(id: string): void;
}) {
  const { label, value, listed } = props;
  return (
    <div className="custom-model">
      <Caption text={label} />
      <input
        className="model-input mono"
        aria-label={label}
        placeholder={label}
        spellCheck={false}
        value={value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {listed && listed.length > 0 && (
        <select
          aria-label={`${label} from the server's list`}
          value={listed.includes(value.trim()) ? value.trim() : ''}
          onChange={(e) => e.target.value && props.onChange(e.target.value)}
        >
          <option value="">Choose a listed model…</option>
          {listed.map((id) => (
            <option key={id} value={id}>
              {id}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

export function CustomProviderCard(props: CustomCardProps) {
  const info = PROVIDERS.custom;
  const { connection, listing } = props;
  const connected = checkBaseUrl(props.savedUrl).ok;
  const checking = connection.state === 'checking';
  const typed = checkBaseUrl(props.url);
  const unsaved =
    props.url.trim() !== props.savedUrl.trim() || props.keyField.trim() !== props.savedKey.trim();
  const [shown, setShown] = useState(false);
  return (
    <section
      className={`card provider-card custom-card${connected ? ' connected' : ''}`}
      aria-label={info.label}
    >
      <ProviderHead provider="custom" connected={connected}>
        {' Any server that speaks OpenAI’s API'}
      </ProviderHead>
      <div className="custom-fields">
        <div className="custom-model">
          <Caption text="Base URL" />
          <input
            className="model-input mono"
            aria-label="Custom server base URL"
            placeholder="http://localhost:8000/v1"
            spellCheck={false}
            autoComplete="off"
            value={props.url}
            onChange={(e) => props.onUrl(e.target.value)}
          />
        </div>
        <div className="custom-model">
          <Caption text="API key (optional)" />
          <KeyInput
            label={`${info.label} API key`}
            placeholder={info.keyPlaceholder}
            value={props.keyField}
            shown={shown}
            onToggle={() => setShown(!shown)}
            onChange={props.onKey}
          />
        </div>
        <ModelField
          label="Speech-to-text model"
          value={props.sttModel}
          listed={props.listed}
          onChange={props.onSttModel}
        />
        <ModelField
          label="Chat model"
          value={props.chatModel}
          listed={props.listed}
          onChange={props.onChatModel}
        />
      </div>
      <div className="provider-row">
        {props.listed && props.listed.length > 0 && (
          <span className="model-count">{props.listed.length} models</span>
        )}
        <span className="spacer" />
        <button
          type="button"
          className="btn"
          title="Fill the model choices from the server's list"
          disabled={listing.state === 'loading' || checking}
          onClick={props.onListModels}
        >
          {listing.state === 'loading' ? '…' : 'List models'}
        </button>
        <ConnectButton connection={connection} onConnect={props.onConnect} />
      </div>
      <div className="provider-status" aria-live="polite">
        <ConnectionNote connection={connection} />
        {listing.state === 'done' && (
          <span className={listing.error ? 'error' : undefined}>{listing.message}</span>
        )}
        {unsaved && <span className="unsaved">(unsaved changes)</span>}
      </div>
      {typed.ok && typed.insecure && <div className="warn-line">{HTTP_NOTICE}</div>}
    </section>
  );
}
