// One provider's card: its key field with show/hide, Connect, and the state
// of the last check. Connected means the saved settings hold a key.
import { useState } from 'react';
import {
  PROVIDERS,
  ProviderLogo,
  keyPageLabel,
  type CloudProviderId,
  type ProviderId,
} from '../../common/providers';
import { ExternalLink } from '../../common/links';
import { KeyInput } from './KeyInput';

export type Connection =
  { state: 'idle' } | { state: 'checking' } | { state: 'ok' } | { state: 'error'; message: string };

export interface ProviderCardProps {
  provider: CloudProviderId;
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
  const unsaved = props.field.trim() !== props.savedKey.trim();
  return (
    <section
      className={`card provider-card${connected ? ' connected' : ''}`}
      aria-label={info.label}
    >
      <ProviderHead provider={provider} connected={connected}>
        {` Get a key at ${keyPageLabel(provider)}`}
      </ProviderHead>
      <KeyInput
        label={`${info.label} API key`}
        placeholder={info.keyPlaceholder}
        value={props.field}
        shown={shown}
        onToggle={() => setShown(!shown)}
        onChange={props.onField}
      />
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
        <ConnectButton connection={connection} onConnect={props.onConnect} />
      </div>
      <div className="provider-status" aria-live="polite">
        <ConnectionNote connection={connection} fallback="Invalid key" />
        {unsaved && <span className="unsaved">(unsaved changes)</span>}
      </div>
    </section>
  );
}

/** A card's Connect button, which waits while a check runs. */
export function ConnectButton(props: { connection: Connection; onConnect(): void }) {
  const checking = props.connection.state === 'checking';
  return (
    <button type="button" className="btn btn-accent" disabled={checking} onClick={props.onConnect}>
      {checking ? '…' : 'Connect'}
    </button>
  );
}

/** What the card's last check says: running, connected, or why not. */
export function ConnectionNote(props: { connection: Connection; fallback?: string }) {
  const { connection } = props;
  return (
    <>
      {connection.state === 'checking' && <span>Checking…</span>}
      {connection.state === 'ok' && <span className="ok">Connected</span>}
      {connection.state === 'error' && (
        <span className="error">{connection.message || props.fallback}</span>
      )}
    </>
  );
}

/** A card's heading: logo, label and hint, a line of its own, and the connected mark. */
export function ProviderHead(props: {
  provider: ProviderId;
  connected: boolean;
  children: React.ReactNode;
}) {
  const info = PROVIDERS[props.provider];
  const { connected } = props;
  return (
    <div className="provider-head">
      <ProviderLogo provider={props.provider} />
      <span className="provider-label" title={info.hint}>
        {info.label}
      </span>
      <span className="info-dot" title={info.hint}>
        i
      </span>
      <span className="provider-get">{props.children}</span>
      <span
        className={`status-mark${connected ? ' on' : ''}`}
        aria-label={connected ? 'Connected' : 'Not connected'}
      >
        {connected ? '●' : '○'}
      </span>
    </div>
  );
}
