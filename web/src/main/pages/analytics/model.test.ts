import { describe, expect, it } from 'vitest';
import type { ChatSession } from '../../engine/session';
import type { TransformRecord, TranscriptionRecord } from '../../data/records';
import { appColour, computeAnalytics, percentOf, summaryText, type Lists } from './model';

const TODAY = new Date(2026, 5, 15, 12, 0).getTime();
const DAY = 86_400_000;

const tx = (app: string | undefined, ms = TODAY): TranscriptionRecord =>
  ({ id: crypto.randomUUID(), text: 't', timestamp: ms, app }) as TranscriptionRecord;
const tf = (app: string, ms = TODAY): TransformRecord => ({
  id: crypto.randomUUID(),
  originalText: 'o',
  instruction: 'i',
  resultText: 'r',
  timestamp: ms,
  model: 'm',
  app,
});
const session = (ms: number, firstAsked = ms): ChatSession => ({
  id: crypto.randomUUID(),
  model: 'm',
  timestamp: ms,
  continuous: true,
  messages: [{ id: 'q', role: 'user', content: 'q', timestamp: firstAsked }],
});
const lists = (partial: Partial<Lists>): Lists => ({
  transcriptions: [],
  aiSessions: [],
  transforms: [],
  ...partial,
});

describe('app colours', () => {
  it.each([
    ['vscode', '#60a5fa'],
    ['generic', '#8a8a85'],
    ['slack', '#f472b6'],
    ['excel', '#f87171'],
    ['notepad', '#60a5fa'],
    ['chatgpt', '#fb923c'],
    // Hashed like any id, not looked up among Object's own members.
    ['toString', '#38bdf8'],
  ])('%s → %s', (id, colour) => {
    expect(appColour(id)).toBe(colour);
  });
});

describe('percentages', () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [1, 8, 13],
    [29, 200, 15],
    [0, 0, 0],
    [5, 5, 100],
  ])('%i of %i → %i %%', (count, total, pct) => {
    expect(percentOf(count, total)).toBe(pct);
  });
});

describe('analytics', () => {
  it('only Assistant sessions: no top app, no app rows, one full F9 segment', () => {
    const data = computeAnalytics(lists({ aiSessions: [session(TODAY), session(TODAY)] }), TODAY);
    expect(data.apps).toEqual([]);
    expect(data.features.map((f) => [f.key, f.count, f.share])).toEqual([
      ['F8', 0, 0],
      ['F9', 2, 1],
      ['F10', 0, 0],
    ]);
    const text = summaryText(data, TODAY, 'en-US');
    expect(text).toContain('Top app: —\n\nPer-app usage:\n\nLast 7 days:');
  });

  it('apps: missing app is generic, ties keep first-met order, 1 of 3 each is 33 %', () => {
    const data = computeAnalytics(
      lists({
        transcriptions: [tx('slack'), tx(undefined), tx('vscode', TODAY - DAY)],
        transforms: [tf('excel'), tf('excel')],
      }),
      TODAY,
    );
    expect(data.apps.map((a) => [a.id, a.label, a.count, a.percent])).toEqual([
      ['excel', 'Excel', 2, 40],
      ['slack', 'Slack', 1, 20],
      ['generic', 'Generic', 1, 20],
      ['vscode', 'VS Code', 1, 20],
    ]);
    expect(data.apps[2].icon).toBe('/app-icons/generic.svg');
    const three = computeAnalytics(
      lists({ transcriptions: [tx('a1'), tx('b2'), tx('c3')] }),
      TODAY,
    );
    expect(three.apps.map((a) => a.percent)).toEqual([33, 33, 33]);
    // An id no profile knows takes the generic label but keeps its own colour.
    expect(three.apps[0].label).toBe('Generic');
  });

  it('the last seven days: local days, a session once on its latest time, nothing older', () => {
    const midnight = new Date(2026, 5, 15).getTime();
    const data = computeAnalytics(
      lists({
        transcriptions: [tx('a', midnight), tx('a', midnight - 1), tx('a', midnight - 7 * DAY)],
        aiSessions: [session(TODAY, TODAY - 8 * DAY)],
        transforms: [tf('a', midnight - 6 * DAY)],
      }),
      TODAY,
    );
    expect(data.days.map((d) => d.count)).toEqual([1, 0, 0, 0, 0, 1, 2]);
    expect(data.week).toBe(4);
  });

  it('writes the summary in the given locale', () => {
    const data = computeAnalytics(
      lists({ transcriptions: [tx('slack'), tx('slack')], aiSessions: [session(TODAY)] }),
      TODAY,
    );
    const lines = summaryText(data, TODAY, 'de-DE').split('\n');
    expect(lines.slice(0, 8)).toEqual([
      `Corvane Analytics — ${new Date(TODAY).toLocaleDateString('de-DE')}`,
      'Total uses: 3 (dictations 2, chats 1, transforms 0)',
      'This week: 3',
      'Top app: Slack (2 uses, 100%)',
      '',
      'Per-app usage:',
      '- Slack: 2 (100%)',
      '',
    ]);
    expect(lines[1 + lines.indexOf('Last 7 days:')]).toBe('- 9. Juni: 0');
    expect(lines.at(-1)).toBe('- 15. Juni: 3');
  });
});
