// What the pages use of the sessions: the chat session record and the retry
// of a clip that could not be transcribed.
export type { ChatSession } from './chatSession';
export { retryFailedClip } from './rescue';
