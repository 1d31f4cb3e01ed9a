// Set-up shared by the list pages' tests: a fake host bridge, PageState back
// at its initial data, and records made to measure.
import { act } from '@testing-library/react';
import { vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { initialPageStateData, usePageState, type PageStateData } from '../../data/pageState';
import type { TransformRecord, TranscriptionRecord } from '../../data/records';
import type { ChatSession } from '../../engine/session';
import { SEARCH_DEBOUNCE_MS } from '../../common/search';

export function setUpPage(data: Partial<PageStateData> = {}): FakeHost {
  const fake = installFakeHost();
  usePageState.setState({ ...initialPageStateData(), ...data });
  return fake;
}

/** Lets the debounced query catch up with the typed text (fake timers). */
export function settleSearch(): void {
  act(() => {
    vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS);
  });
}

export const NOW = new Date(2026, 5, 10, 12, 0).getTime();
export const DAY = 86_400_000;

let n = 0;
const nextId = (prefix: string) => `${prefix}-${++n}`;

export function transcript(
  text: string,
  more: Partial<TranscriptionRecord> = {},
): TranscriptionRecord {
  return { id: nextId('t'), text, timestamp: NOW, app: '', ...more };
}

export function transform(more: Partial<TransformRecord> = {}): TransformRecord {
  return {
    id: nextId('x'),
    originalText: 'the original selection',
    instruction: 'make it shorter',
    resultText: 'the result',
    timestamp: NOW,
    model: 'openai/gpt-oss-120b',
    app: '',
    ...more,
  };
}

/** A session of question/answer pairs. */
export function session(pairs: [string, string][], more: Partial<ChatSession> = {}): ChatSession {
  const id = nextId('s');
  const timestamp = more.timestamp ?? NOW;
  return {
    id,
    model: 'openai/gpt-oss-120b',
    timestamp,
    continuous: false,
    messages: pairs.flatMap(([q, a], i) => [
      { id: `${id}-q${i}`, role: 'user' as const, content: q, timestamp },
      { id: `${id}-a${i}`, role: 'assistant' as const, content: a, timestamp },
    ]),
    ...more,
  };
}
