// What each list page searches: its placeholder, the weighted fields of one
// record and its tie time stamp. The field functions are module-level so
// that rank() keeps its prepared table for a list while the user types (it
// is kept per list and per fields function).

import { stripThinking } from '../../../shared/answer/think';
import type { ChatSession } from '../../engine/session';
import type { SearchField } from './rank';

/** The debounced query follows the typed text this long after the last change. */
export const SEARCH_DEBOUNCE_MS = 150;

export const SEARCH_TEXTS = {
  pending: 'Searching…',
  allApps: 'All apps',
  filterByApp: 'Filter by app',
  allTime: 'All time',
  filterByDate: 'Filter by date',
} as const;

/** "<shown> of <total>" under the search box. */
export function countLabel(shown: number, total: number): string {
  return `${shown} of ${total}`;
}

export const HISTORY_PLACEHOLDER = 'Smart search questions and answers…';
export const TRANSCRIPTS_PLACEHOLDER = 'Smart search transcriptions…';
export const TRANSFORMS_PLACEHOLDER = 'Smart search instruction, result or original…';
export const DICTIONARY_PLACEHOLDER = 'Smart search words…';

/** First question 3, all questions 2, all answers without reasoning 1. */
export function chatSessionFields(s: ChatSession): SearchField[] {
  const questions = s.messages.filter((m) => m.role === 'user').map((m) => m.content);
  const answers = s.messages
    .filter((m) => m.role === 'assistant')
    .map((m) => stripThinking(m.content));
  return [
    { text: questions[0] ?? '', weight: 3 },
    { text: questions.join('\n'), weight: 2 },
    { text: answers.join('\n'), weight: 1 },
  ];
}

export function transcriptFields(r: { text: string }): SearchField[] {
  // A record an older or damaged file holds without a text has nothing to find.
  return [{ text: typeof r.text === 'string' ? r.text : '', weight: 1 }];
}

export function transformFields(r: {
  instruction: string;
  resultText: string;
  originalText: string;
}): SearchField[] {
  return [
    { text: r.instruction, weight: 2.5 },
    { text: r.resultText, weight: 1.5 },
    { text: r.originalText, weight: 1 },
  ];
}

export function dictionaryFields(e: { word: string }): SearchField[] {
  return [{ text: e.word, weight: 1 }];
}

export const timestampOf = (r: { timestamp: number }): number => r.timestamp;
export const updatedAtOf = (e: { updatedAt: number }): number => e.updatedAt;
