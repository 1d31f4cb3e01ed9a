// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { usePageState } from '../../data/pageState';
import { NOW, session, settleSearch, setUpPage } from '../testing/pageTesting';
import { HistoryPage } from './HistoryPage';

let fake: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  fake?.uninstall();
  vi.useRealTimers();
});

const cards = () => screen.queryAllByRole('listitem');
const meta = (card: HTMLElement) =>
  [...card.querySelectorAll('.record-meta > span')].map((s) => s.textContent).slice(1);

describe('Chat History page', () => {
  it('with no session shows the F9 empty state and no search box', () => {
    fake = setUpPage();
    render(<HistoryPage />);
    expect(screen.getByText(/No AI sessions yet/).textContent).toBe(
      'No AI sessions yet. Hold F9 and ask a question to get started.',
    );
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it.each([
    ['one exchange', session([['q', 'a']]), ['GPT-OSS 120B']],
    [
      'one exchange, continuous',
      session([['q', 'a']], { continuous: true }),
      ['GPT-OSS 120B', 'chat'],
    ],
    [
      'three turns in continuous chat',
      session(
        [
          ['q1', 'a1'],
          ['q2', 'a2'],
          ['q3', 'a3'],
        ],
        { continuous: true, model: 'x/other' },
      ),
      ['x/other', '3 turns', 'chat'],
    ],
  ])('tags of %s', (_name, s, tags) => {
    fake = setUpPage({ aiSessions: [s] });
    render(<HistoryPage />);
    expect(meta(cards()[0])).toEqual(tags);
  });

  it('shows the first question and the last answer without reasoning, shortened', () => {
    const question = 'q'.repeat(101);
    const answer = `<think>hidden</think>${'a'.repeat(121)}`;
    fake = setUpPage({
      aiSessions: [
        session([
          [question, 'first answer'],
          ['second question', answer],
        ]),
        session([['why?', '<think>only reasoning</think>']]),
      ],
    });
    render(<HistoryPage />);
    const [long, empty] = cards();
    expect(long.querySelector('.session-question')!.textContent).toBe(`${'q'.repeat(100)}…`);
    expect(long.querySelector('.session-preview')!.textContent).toBe(`${'a'.repeat(120)}…`);
    expect(empty.querySelector('.session-preview')!.textContent).toBe('');
  });

  it('opens the whole thread on Enter, typesets display math, and closes on Escape', () => {
    const s = session([
      ['What is the area?', 'It is **big**'],
      ['And twice?', '<think>double it</think>Twice: $$2\\pi r^2$$'],
    ]);
    fake = setUpPage({ aiSessions: [s] });
    render(<HistoryPage />);
    const card = within(cards()[0]).getByRole('button');
    expect(card.textContent).toContain('Twice: $$2\\pi r^2$$'); // the preview shows the raw text
    fireEvent.keyDown(card, { key: 'Enter' });

    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('heading').textContent).toBe('AI Session');
    expect(dialog.textContent).toMatch(/ · GPT-OSS 120B · 2 turns/);
    const labels = [...dialog.querySelectorAll('.section-label')].map((l) => l.textContent);
    expect(labels).toEqual(['You', 'AI', 'You', 'AI']);
    expect(dialog.querySelector('.katex-display')).not.toBeNull();
    expect(dialog.textContent).not.toContain('double it');
    expect(dialog.querySelector('strong')?.textContent).toBe('big');

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('does not open a card clicked while text is selected', () => {
    fake = setUpPage({ aiSessions: [session([['select me', 'a']])] });
    render(<HistoryPage />);
    const question = screen.getByText('select me');
    const range = document.createRange();
    range.selectNodeContents(question);
    // A range left by an earlier test would make addRange a no-op.
    window.getSelection()!.removeAllRanges();
    window.getSelection()!.addRange(range);
    fireEvent.click(question);
    expect(screen.queryByRole('dialog')).toBeNull();
    window.getSelection()!.removeAllRanges();
    fireEvent.click(question);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('searches answers, reports no results, and lists a new session at once', () => {
    fake = setUpPage({
      aiSessions: [session([['weather', 'sunny in Lisbon']]), session([['recipe', 'pancakes']])],
    });
    render(<HistoryPage />);
    fireEvent.change(screen.getByPlaceholderText('Smart search questions and answers…'), {
      target: { value: 'lisbon' },
    });
    settleSearch();
    expect(cards()).toHaveLength(1);
    expect(screen.getByText('1 of 2')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Filter by app: / })).toBeNull();

    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'nothing like it' } });
    settleSearch();
    expect(screen.getByText('No results for your search.')).toBeTruthy();
    expect(screen.getByText('0 of 2')).toBeTruthy();

    fireEvent.change(screen.getByRole('textbox'), { target: { value: '' } });
    settleSearch();
    act(() => usePageState.getState().addAiSession(session([['newest question', 'x']])));
    expect(screen.getByText('3 of 3')).toBeTruthy();
    expect(cards()[0].textContent).toContain('newest question');
  });
});
