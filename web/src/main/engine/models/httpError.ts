// A provider's non-success answer, with its status and body kept apart so a
// caller can tell what the provider said (fallback.ts); the message is the
// one the flows log and show.
export class ProviderHttpError extends Error {
  constructor(
    prefix: string,
    readonly status: number,
    readonly body: string,
  ) {
    super(`${prefix} ${status}: ${body}`);
  }
}
