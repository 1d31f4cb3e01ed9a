import { describe, expect, it } from 'vitest';
import type { ChatSession } from '../../engine/session';
import { chatSessionFields, timestampOf, transformFields } from './families';
import { rank } from './rank';

const session = (id: string, pairs: [string, string][], timestamp = 0): ChatSession => ({
  id,
  model: 'm',
  timestamp,
  continuous: pairs.length > 1,
  messages: pairs.flatMap(([q, a], i) => [
    { id: `${id}q${i}`, role: 'user' as const, content: q, timestamp },
    { id: `${id}a${i}`, role: 'assistant' as const, content: a, timestamp },
  ]),
});

describe('chat history search', () => {
  it('weighs the first question over later ones over answers, and ignores reasoning', () => {
    const sessions = [
      session('answer', [['hi', 'about kubernetes']], 9),
      session(
        'later',
        [
          ['hi', 'x'],
          ['what is kubernetes', 'y'],
        ],
        8,
      ),
      session('first', [['kubernetes?', 'z']], 1),
      session('hidden', [['hi', '<think>kubernetes</think>no']], 10),
    ];
    expect(rank(sessions, 'kubernetes', chatSessionFields, timestampOf).map((s) => s.id)).toEqual([
      'first',
      'later',
      'answer',
    ]);
  });
});

describe('transform search', () => {
  it('finds a transform by its original selection', () => {
    const records = [
      { instruction: 'shorter', resultText: 'b', originalText: 'quarterly numbers', timestamp: 1 },
    ];
    expect(rank(records, 'quarterly', transformFields, timestampOf)).toHaveLength(1);
  });
});
