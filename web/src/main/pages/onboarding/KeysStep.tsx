// The onboarding's API keys step: one row per provider with a masked key field, show/hide, a test
// against the provider, and a badge with the outcome.
import type { RefObject } from 'react';
import {
  CLOUD_PROVIDER_IDS,
  PROVIDERS,
  ProviderLogo,
  type CloudProviderId,
} from '../../common/providers';
import { ExternalLink } from '../../common/links';
import type { KeyTest, PerProvider } from './wizard';
import { useLocalStt } from '../../engine/local';
import { KEY_GIVES, OFFLINE_WORKS_NOW } from '../../common/offlineSpeech';

export interface KeysStepProps {
  titleRef: RefObject<HTMLHeadingElement | null>;
  keys: PerProvider<string>;
  tests: PerProvider<KeyTest>;
  shown: PerProvider<boolean>;
  onKey(p: CloudProviderId, text: string): void;
  onToggleShown(p: CloudProviderId): void;
  onTest(p: CloudProviderId): void;
}

export function KeysStep({ titleRef, ...rows }: KeysStepProps) {
  return (
    <div className="ob-keys">
      <h1 className="ob-title" ref={titleRef} tabIndex={-1}>
        Connect your AI keys
      </h1>
      <p className="ob-text">
        Get free keys: <ExternalLink href={PROVIDERS.groq.keyPage}>Groq</ExternalLink>
        {' · '}
        <ExternalLink href={PROVIDERS.openrouter.keyPage}>OpenRouter</ExternalLink>
      </p>
      <div className="ob-key-rows">
        {CLOUD_PROVIDER_IDS.map((p) => (
          <KeyRow key={p} provider={p} {...rows} />
        ))}
      </div>
      <OfflineNote />
    </div>
  );
}

// With the offline engine there, skipping this step still leaves a working
// product; the note says so and what a key adds.
function OfflineNote() {
  const available = useLocalStt((s) => s.available);
  if (!available) return null;
  return (
    <p className="ob-text ob-offline-note">
      No key yet? Skip this step. {OFFLINE_WORKS_NOW} {KEY_GIVES}
    </p>
  );
}

function KeyRow({
  provider,
  keys,
  tests,
  shown,
  onKey,
  onToggleShown,
  onTest,
}: Omit<KeysStepProps, 'titleRef'> & { provider: CloudProviderId }) {
  const { label, keyPlaceholder } = PROVIDERS[provider];
  const test = tests[provider];
  const testing = test.state === 'testing';
  const visible = shown[provider];
  return (
    <div className="ob-key-row">
      <span title={label} className="ob-key-logo">
        <ProviderLogo provider={provider} size={24} />
      </span>
      <input
        className="ob-field ob-key-field"
        type={visible ? 'text' : 'password'}
        aria-label={`${label} API key`}
        placeholder={keyPlaceholder}
        autoComplete="off"
        spellCheck={false}
        value={keys[provider]}
        onChange={(e) => onKey(provider, e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onTest(provider);
          }
        }}
      />
      <button
        type="button"
        className="ob-small"
        aria-label={`${visible ? 'Hide' : 'Show'} ${label} key`}
        onClick={() => onToggleShown(provider)}
      >
        {visible ? 'Hide' : 'Show'}
      </button>
      <button
        type="button"
        className="ob-small ob-test"
        disabled={testing || keys[provider].trim() === ''}
        onClick={() => onTest(provider)}
      >
        {testing ? <span className="ob-spinner" aria-label="Testing" /> : 'Test'}
      </button>
      <span
        className={`ob-key-badge ${test.state}`}
        title={test.state === 'fail' ? test.message : label}
        aria-live="polite"
        role="status"
      >
        {test.state === 'ok' && <BadgeIcon ok />}
        {test.state === 'fail' && <BadgeIcon ok={false} label={test.message} />}
      </span>
    </div>
  );
}

function BadgeIcon({ ok, label }: { ok: boolean; label?: string }) {
  return (
    <svg
      viewBox="0 0 20 20"
      width="20"
      height="20"
      role="img"
      aria-label={ok ? 'Connected' : label}
    >
      <circle cx="10" cy="10" r="8.5" fill="none" stroke="currentColor" strokeWidth="1.8" />
      {ok ? (
        <path
          d="M6 10.3l2.6 2.6L14 7.5"
          fill="none"
          stroke="currentColor"
          strokeWidth="2"
          strokeLinecap="round"
        />
      ) : (
        <path
          d="M10 5.5v5.5M10 13.6v.9"
          fill="none"
          stroke="currentColor"
          strokeWidth="2"
          strokeLinecap="round"
        />
      )}
    </svg>
  );
}
