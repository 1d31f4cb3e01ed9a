import { describe, expect, it } from 'vitest';
import type { ChatSession } from '../../engine/session';
import type { TransformRecord, TranscriptionRecord } from '../../data/records';
import {
  greeting,
  intensityLevel,
  recentItems,
  relativeTime,
  shortened,
  weekCounts,
  weekDays,
  weekUses,
  type Lists,
} from './model';

const NOW = new Date(2026, 5, 15, 12, 0).getTime();
const HOUR = 3600_000;
const DAY = 24 * HOUR;

const tx = (id: string, ms: number, text = `t${id}`): TranscriptionRecord => ({
  id,
  text,
  timestamp: ms,
  app: 'generic',
});
const tf = (
  id: string,
  ms: number,
  instruction: string,
  original = '',
  result = '',
): TransformRecord => ({
  id,
  originalText: original,
  instruction,
  resultText: result,
  timestamp: ms,
  model: 'm',
  app: 'generic',
});
const session = (id: string, ms: number, questions: number[]): ChatSession => ({
  id,
  model: 'm',
  timestamp: ms,
  continuous: questions.length > 1,
  messages: questions.flatMap((q, i) => [
    { id: `${id}q${i}`, role: 'user' as const, content: `question ${i}`, timestamp: q },
    { id: `${id}a${i}`, role: 'assistant' as const, content: 'answer', timestamp: q + 1000 },
  ]),
});
const lists = (partial: Partial<Lists>): Lists => ({
  transcriptions: [],
  aiSessions: [],
  transforms: [],
  ...partial,
});

describe('seven-day counts', () => {
  it('a continued conversation of three questions counts 3 queries, 1 item, on the days asked', () => {
    const chat = session('s', NOW - HOUR, [NOW - 2 * DAY, NOW - DAY, NOW - HOUR]);
    const data = lists({
      aiSessions: [chat, session('old', NOW - 8 * DAY, [NOW - 8 * DAY])],
      transcriptions: [tx('a', NOW - HOUR), tx('b', NOW - 7 * DAY), tx('c', NOW - 7 * DAY - 1)],
      transforms: [tf('f', NOW - 3 * DAY, 'x')],
    });
    expect(weekCounts(data, NOW)).toEqual({
      transcriptions: 2,
      aiQueries: 3,
      transforms: 1,
      total: 6,
    });
    // Wed … Tue (today); the two dictations of 7 days ago fall before the strip.
    expect(weekUses(data, weekDays(NOW))).toEqual([0, 0, 0, 1, 1, 1, 2]);
  });

  it('sessions without questions count once on their day; invalid times count nowhere', () => {
    const empty: ChatSession = { ...session('e', NOW, []), messages: [] };
    const noTime = session('n', NOW - DAY, [NOW]);
    // A question without its own time counts on the session's day.
    (noTime.messages[0] as { timestamp?: number }).timestamp = undefined;
    const uses = weekUses(
      lists({ aiSessions: [empty, noTime], transcriptions: [tx('bad', Number.NaN)] }),
      weekDays(NOW),
    );
    expect(uses).toEqual([0, 0, 0, 0, 0, 1, 1]);
  });

  it.each([
    [0, 0],
    [1, 1],
    [2, 1],
    [3, 2],
    [5, 2],
    [6, 3],
    [9, 3],
    [10, 4],
    [250, 4],
  ])('%i uses → level %i', (n, level) => {
    expect(intensityLevel(n)).toBe(level);
  });

  it('the week runs from six days before today to today, at local midnights', () => {
    const days = weekDays(NOW);
    expect(days).toHaveLength(7);
    expect(days[6].toDateString()).toBe(new Date(NOW).toDateString());
    expect(days[0].toDateString()).toBe(new Date(NOW - 6 * DAY).toDateString());
    expect(days.every((d) => d.getHours() === 0 && d.getMinutes() === 0)).toBe(true);
  });
});

describe('recent items', () => {
  it('merges the kinds newest first, eight at most, with the transform texts', () => {
    const long = 'r'.repeat(100);
    const items = recentItems(
      lists({
        transcriptions: Array.from({ length: 6 }, (_, i) => tx(`t${i}`, NOW - (i * 2 + 1) * HOUR)),
        aiSessions: [session('s', NOW - 30 * 60_000, [NOW - 30 * 60_000])],
        transforms: [
          tf('with', NOW - 2 * HOUR, 'make it formal', 'orig', long),
          tf('without', NOW - 4 * HOUR, '', 'o'.repeat(70), 'ignored'),
        ],
      }),
    );
    expect(items.map((i) => i.id)).toEqual(['s', 't0', 'with', 't1', 'without', 't2', 't3', 't4']);
    expect(items[0].text).toBe('question 0');
    expect(items[2].text).toBe(`make it formal: ${'r'.repeat(40)}`);
    expect(items[4].text).toBe('o'.repeat(60));
  });

  it('takes only the first 20 records of each list in stored order', () => {
    // Stored order is what counts: a newer record past the 20th is not shown.
    const stored = Array.from({ length: 21 }, (_, i) => tx(`t${i}`, NOW - (i + 1) * HOUR));
    stored[20] = tx('late', NOW);
    expect(recentItems(lists({ transcriptions: stored })).map((i) => i.id)).not.toContain('late');
  });

  it('shortens texts past 80 characters', () => {
    expect(shortened('a'.repeat(80))).toBe('a'.repeat(80));
    expect(shortened('a'.repeat(81))).toBe(`${'a'.repeat(80)}…`);
  });

  it.each([
    [30_000, 'Just now'],
    [-5 * 60_000, 'Just now'],
    [5 * 60_000, '5m ago'],
    [59 * 60_000 + 59_000, '59m ago'],
    [90 * 60_000, '1h ago'],
    [23 * HOUR + 59 * 60_000, '23h ago'],
  ])('%i ms ago reads %s', (age, text) => {
    expect(relativeTime(NOW - age, NOW)).toBe(text);
  });

  it('an item 30 hours old shows its date', () => {
    const then = NOW - 30 * HOUR;
    expect(relativeTime(then, NOW, 'en-US')).toBe(new Date(then).toLocaleDateString('en-US'));
  });
});

describe('greeting', () => {
  it.each([
    ['Alice', 'Al', 'Welcome back, Al'],
    ['Alice', '', 'Welcome back, Alice'],
    ['', '', 'Your Corvane overview'],
  ])('name %j, nickname %j → %s', (name, nickname, text) => {
    expect(greeting(name, nickname)).toBe(text);
  });
});
