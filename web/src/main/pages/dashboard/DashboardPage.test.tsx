// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { DashboardPage } from './DashboardPage';

const NOW = new Date(2026, 5, 15, 12, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  usePageState.setState(initialPageStateData());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const strip = () => screen.getByRole('list', { name: 'Last 7 days usage' });

describe('Dashboard', () => {
  it('with no records: zero counts, an empty week and the empty feed with the bindings', () => {
    const hotkeys = usePageState.getState().settings.hotkeys;
    usePageState.getState().setSettings({
      hotkeys: {
        ...hotkeys,
        transcribe: { ...hotkeys.transcribe, ctrl: true, shift: true, vk: 75 },
      },
    });
    render(<DashboardPage />);
    expect(screen.getByText('Your Corvane overview')).toBeTruthy();
    expect(screen.getByText('0 uses')).toBeTruthy();
    const days = within(strip()).getAllByRole('listitem');
    expect(days).toHaveLength(7);
    for (const day of days) expect(day.getAttribute('aria-label')).toMatch(/: —$/);
    const feed = screen.getByText(/No activity yet/).closest('p')!;
    expect(feed.textContent).toBe('No activity yet — hold Ctrl + Shift + K or F9 to get started.');
    expect(screen.getByRole('button', { name: /Transcriptions this week/ }).textContent).toContain(
      'Ctrl + Shift + K',
    );
  });

  it('counts, feed and links follow the store, and a new dictation shows at once', () => {
    usePageState.setState({
      transcriptions: [{ id: 't1', text: 'hello there', timestamp: NOW - 90 * 60_000, app: 'x' }],
      aiSessions: [
        {
          id: 's1',
          model: 'm',
          timestamp: NOW - 60_000,
          continuous: true,
          messages: [
            { id: 'q1', role: 'user', content: 'first question', timestamp: NOW - 86_400_000 },
            { id: 'a1', role: 'assistant', content: 'a', timestamp: NOW - 86_400_000 },
            { id: 'q2', role: 'user', content: 'second', timestamp: NOW - 60_000 },
          ],
        },
      ],
    });
    usePageState.getState().setSettings({ name: 'Alice', nickname: 'Al' });
    render(<DashboardPage />);
    expect(screen.getByText('Welcome back, Al')).toBeTruthy();
    const card = (label: string) => screen.getByText(label).closest('.stat-card') as HTMLElement;
    expect(card('AI queries this week').querySelector('.stat-value')!.textContent).toBe('2');
    expect(card('Total items').querySelector('.stat-value')!.textContent).toBe('2');
    expect(screen.getByText('3 uses')).toBeTruthy();
    const rows = screen.getAllByTitle(/^Open /).filter((r) => r.classList.contains('feed-row'));
    expect(rows.map((r) => r.textContent)).toEqual([
      'F9first question1m ago',
      'F8hello there1h ago',
    ]);

    act(() =>
      usePageState
        .getState()
        .addTranscription({ id: 't2', text: 'fresh', timestamp: Date.now(), app: 'x' }),
    );
    expect(card('Transcriptions this week').querySelector('.stat-value')!.textContent).toBe('2');
    expect(screen.getByText('fresh')).toBeTruthy();

    fireEvent.click(screen.getByText('fresh'));
    expect(usePageState.getState().currentPage).toBe('transcripts');
    fireEvent.keyDown(card('AI queries this week'), { key: 'Enter' });
    expect(usePageState.getState().currentPage).toBe('history');
    fireEvent.click(card('Total items'));
    expect(usePageState.getState().currentPage).toBe('history');
  });
});
