// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../../shared/testing/fakeHost';
import { initialPageStateData, usePageState } from '../../data/pageState';
import { AnalyticsPage } from './AnalyticsPage';

let fake: FakeHost;

beforeEach(() => {
  fake = installFakeHost();
  usePageState.setState(initialPageStateData());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  fake.uninstall();
});

const record = (app: string) => ({
  id: crypto.randomUUID(),
  text: 'x',
  timestamp: Date.now(),
  app,
});

describe('Analytics page', () => {
  it('with no use: the empty block and nothing further', () => {
    render(<AnalyticsPage />);
    expect(screen.getByText('Nothing to chart yet')).toBeTruthy();
    expect(screen.getByText('Use Corvane to see it here')).toBeTruthy();
    expect(screen.queryByText('Feature split')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Copy summary' })).toBeNull();
  });

  it('expands one app row at a time', () => {
    usePageState.setState({ transcriptions: [record('slack'), record('slack'), record('word')] });
    render(<AnalyticsPage />);
    expect(screen.getByText('3 F8 · 0 F9 · 0 F10')).toBeTruthy();
    const slack = screen.getByTitle('Slack — click for details');
    const word = screen.getByTitle('Word — click for details');
    fireEvent.click(slack);
    expect(slack.textContent).toContain('2 · 67%');
    fireEvent.keyDown(word, { key: 'Enter' });
    expect(word.getAttribute('aria-expanded')).toBe('true');
    expect(word.textContent).toContain('1 · 33%');
    expect(slack.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(word);
    expect(word.getAttribute('aria-expanded')).toBe('false');
  });

  it('copies the previewed summary to the host clipboard and confirms for 1.5 s', async () => {
    usePageState.setState({ transcriptions: [record('slack')] });
    render(<AnalyticsPage />);
    const preview = screen.getByRole('button', { name: 'Preview' });
    fireEvent.click(preview);
    expect(preview.getAttribute('aria-expanded')).toBe('true');
    expect(preview.textContent).toBe('Hide preview');
    const shown = document.querySelector('pre')!.textContent;

    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'Copy summary' }));
    await act(async () => undefined);
    expect(fake.clipboard).toBe(shown);
    expect(screen.getByRole('button', { name: 'Copied ✓' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1500));
    expect(screen.getByRole('button', { name: 'Copy summary' })).toBeTruthy();

    fake.failures.set('clipboard_write_text', 'no clipboard');
    fireEvent.click(screen.getByRole('button', { name: 'Copy summary' }));
    await act(async () => undefined);
    expect(screen.getByRole('button', { name: 'Copy summary' })).toBeTruthy();
  });
});
