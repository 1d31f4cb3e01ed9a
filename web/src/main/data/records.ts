// Records the hotkey flows store in the data store lists.

export interface TranscriptionRecord {
  id: string;
  /** The text that was pasted (after correction and polish). */
  text: string;
  timestamp: number;
  /** Id of the target application's profile, "generic" when none matched. */
  app: string;
  /** Who made the transcript: a provider id, or "local" for this computer (absent in older records). */
  provider?: string;
  /** The model that answered (a retired model's replacement after a retry; absent in older records). */
  model?: string;
  /** The application's executable (else its window class), for the paste rules' choices; absent in older records. */
  target?: string;
}

export interface TransformRecord {
  id: string;
  originalText: string;
  instruction: string;
  /** "" when the model gave nothing usable. */
  resultText: string;
  timestamp: number;
  model: string;
  app: string;
}
