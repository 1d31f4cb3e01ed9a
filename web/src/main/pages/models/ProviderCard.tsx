// One provider's card: its key field with show/hide, Connect, and the state
// of the last check. Connected means the saved settings hold a key.
import { useState } from 'react';
import { PROVIDERS, ProviderLogo, keyPageLabel, type ProviderId } from '../../common/providers';
import { ExternalLink } from '../../common/links';

export type Connection =
  { state: 'idle' } | { state: 'checking' } | { state: 'ok' } | { state: 'error'; message: string };

export interface ProviderCardProps {
  provider: ProviderId;
  field: string;
  savedKey: string;
  connection: Connection;
  modelCount: number;
  onField(text: string): void;
  onConnect(): void;
  /** OpenRouter only: the catalog refresh. */
  catalogLoading?: boolean;
  onRefreshCatalog?(): void;
}

export function ProviderCard(props: ProviderCardProps) {
  const { provider, connection } = props;
  const info = PROVIDERS[provider];
  const [shown, setShown] = useState(false);
  const connected = props.savedKey.trim() !== '';
  const checking = connection.state === 'checking';
  const unsaved = props.field.trim() !== props.savedKey.trim();
  return (
    <section
      className={`card provider-card${connected ? ' connected' : ''}`}
      aria-label={info.label}
    >
      <div className="provider-head">
        <ProviderLogo provider={provider} />
        <span className="provider-label" title={info.hint}>
          {info.label}
        </span>
        <span className="info-dot" title={info.hint}>
          i
        </span>
        <span className="provider-get"> Get a key at {keyPageLabel(provider)}</span>
        <span
          className={`status-mark${connected ? ' on' : ''}`}
          aria-label={connected ? 'Connected' : 'Not connected'}
        >
          {connected ? '●' : '○'}
        </span>
      </div>
      <div className="key-field">
        <input
          type={shown ? 'text' : 'password'}
          aria-label={`${info.label} API key`}
          placeholder={info.keyPlaceholder}
          autoComplete="off"
          spellCheck={false}
          value={props.field}
          onChange={(e) => props.onField(e.target.value)}
        />
        <button
          type="button"
          className="eye"
          aria-label={shown ? 'Hide key' : 'Show key'}
          title={shown ? 'Hide' : 'Show'}
          onClick={() => setShown(!shown)}
        >
          <EyeIcon open={!shown} />
        </button>
      </div>
      <div className="provider-row">
        {connected ? (
          <span className="model-count">{props.modelCount} models</span>
        ) : (
          <ExternalLink href={info.keyPage}>Get a key ↗</ExternalLink>
        )}
        <span className="spacer" />
        {props.onRefreshCatalog && (
          <button
            type="button"
            className="btn"
            title="Refresh the model list"
            disabled={props.catalogLoading}
            onClick={props.onRefreshCatalog}
          >
            {props.catalogLoading ? '…' : '↻ Models'}
          </button>
        )}
        <button
          type="button"
          className="btn btn-accent"
          disabled={checking}
          onClick={props.onConnect}
        >
          {checking ? '…' : 'Connect'}
        </button>
      </div>
      <div className="provider-status" aria-live="polite">
        {checking && <span>Checking…</span>}
        {connection.state === 'ok' && <span className="ok">Connected</span>}
        {connection.state === 'error' && (
          <span className="error">{connection.message || 'Invalid key'}</span>
        )}
        {unsaved && <span className="unsaved">(unsaved changes)</span>}
      </div>
    </section>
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
