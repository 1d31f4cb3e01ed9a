// Provider origins (scheme, host, optional port). The host supplies them
// before any page script runs (window.__corvaneConfig, built from the
// CORVANE_API_* variables); the page's content security policy is built from
// the same values. Nothing else in the pages knows a provider host.

export interface ProviderOrigins {
  groq: string;
  openai: string;
  gemini: string;
  openrouter: string;
}

export const DEFAULT_PROVIDER_ORIGINS: Readonly<ProviderOrigins> = Object.freeze({
  groq: 'https://api.groq.com',
  openai: 'https://api.openai.com',
  gemini: 'https://generativelanguage.googleapis.com',
  openrouter: 'https://openrouter.ai',
});

interface HostConfig {
  providerOrigins?: Partial<ProviderOrigins>;
}

let current: ProviderOrigins | null = null;

function fromHost(): ProviderOrigins {
  const injected = (globalThis as { __corvaneConfig?: HostConfig }).__corvaneConfig;
  return { ...DEFAULT_PROVIDER_ORIGINS, ...(injected?.providerOrigins ?? {}) };
}

export function providerOrigins(): ProviderOrigins {
  if (!current) current = fromHost();
  return current;
}

// Tests point the clients at the fake provider server with this.
export function setProviderOrigins(origins: Partial<ProviderOrigins>): void {
  current = { ...providerOrigins(), ...origins };
}
