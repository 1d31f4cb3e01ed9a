import { describe, expect, it } from 'vitest';
import { normaliseSessions } from './chatSession';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('normaliseSessions', () => {
  it('upgrades the older one-question layout to a two-message session', () => {
    const [s] = normaliseSessions([
      { id: 's1', model: 'llama', timestamp: 1000, question: 'Why?', response: 'Because.' },
    ]);
    expect(s).toMatchObject({ id: 's1', model: 'llama', timestamp: 1000, continuous: false });
    expect(s.messages).toEqual([
      { id: expect.stringMatching(UUID), role: 'user', content: 'Why?', timestamp: 1000 },
      { id: expect.stringMatching(UUID), role: 'assistant', content: 'Because.', timestamp: 1000 },
    ]);
    expect(s.messages[0].id).not.toBe(s.messages[1].id);
  });

  it('completes messages of the current layout and keeps what is stored', () => {
    const stored = {
      id: 's2',
      model: 'gpt',
      timestamp: 5000,
      continuous: true,
      messages: [
        { id: 'm1', role: 'user', content: 'hi', timestamp: 4000 },
        { role: 'assistant' },
        null,
      ],
    };
    const [s] = normaliseSessions([stored]);
    expect(s).toMatchObject({ id: 's2', model: 'gpt', timestamp: 5000, continuous: true });
    expect(s.messages).toEqual([
      { id: 'm1', role: 'user', content: 'hi', timestamp: 4000 },
      { id: expect.stringMatching(UUID), role: 'assistant', content: '', timestamp: 5000 },
    ]);
    // The stored value itself is left alone.
    expect(stored.messages[1]).toEqual({ role: 'assistant' });
  });

  it.each([
    ['absent', undefined, 0],
    ['not a list', { id: 'x' }, 0],
    ['only scalars', [1, 'two', null, true], 0],
    [
      'scalars mixed in',
      [3, { id: 'a', messages: [] }, 'x', { id: 'b', question: 'q', response: 'r', timestamp: 1 }],
      2,
    ],
    ['object of neither layout', [{ id: 'c', question: 'q' }], 0],
  ])('drops what is neither layout (%s)', (_name, stored, count) => {
    expect(normaliseSessions(stored)).toHaveLength(count);
  });

  it('keeps the stored order', () => {
    const ids = normaliseSessions([
      { id: 'new', messages: [], timestamp: 2 },
      { id: 'old', question: 'q', response: 'r', timestamp: 1 },
    ]).map((s) => s.id);
    expect(ids).toEqual(['new', 'old']);
  });
});
