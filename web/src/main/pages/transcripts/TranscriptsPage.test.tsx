// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { defaultSettings } from '../../data/settings';
import { DAY, NOW, settleSearch, setUpPage, transcript } from '../testing/pageTesting';
import { TranscriptsPage } from './TranscriptsPage';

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

const rows = () => screen.queryAllByRole('listitem');
const rowOf = (text: string) => rows().find((r) => r.textContent?.includes(text))!;
const type = (text: string) =>
  fireEvent.change(screen.getByPlaceholderText('Smart search transcriptions…'), {
    target: { value: text },
  });

describe('Transcripts page', () => {
  it('with no dictation names F8 whatever the binding, and shows no filter bar', () => {
    const settings = defaultSettings();
    settings.hotkeys.transcribe = { ...settings.hotkeys.transcribe, ctrl: true };
    fake = setUpPage({ settings });
    render(<TranscriptsPage />);
    expect(screen.getByText(/No transcriptions yet/).textContent).toBe(
      'No transcriptions yet. Hold F8 and speak to dictate.',
    );
    expect(screen.getByText('F8').tagName).toBe('CODE');
    expect(screen.queryByLabelText(/^Filter by date: /)).toBeNull();
  });

  it('shortens beyond 280 characters, expands per row and copies the whole text', async () => {
    const exact = 'a'.repeat(280);
    const long = `${'b'.repeat(280)}TAIL`;
    fake = setUpPage({ transcriptions: [transcript(exact), transcript(long)] });
    render(<TranscriptsPage />);

    expect(within(rowOf('aaa')).queryByText('Show more')).toBeNull();
    const longRow = rowOf('bbb');
    expect(longRow.textContent).toContain(`${'b'.repeat(280)}…`);
    expect(longRow.textContent).not.toContain('TAIL');

    fireEvent.click(within(longRow).getByText('Show more'));
    expect(rowOf('bbb').textContent).toContain('TAIL');
    fireEvent.click(within(rowOf('bbb')).getByText('Show less'));
    expect(rowOf('bbb').textContent).not.toContain('TAIL');

    await act(async () => {
      fireEvent.click(within(rowOf('bbb')).getByRole('button', { name: 'Copy transcript' }));
    });
    expect(fake.clipboard).toBe(long);
    expect(within(rowOf('bbb')).getByRole('button', { name: 'Copy transcript' }).title).toBe(
      'Copied',
    );
  });

  it('keeps the check mark 1,500 ms and moves it at once to the row copied next', async () => {
    fake = setUpPage({ transcriptions: [transcript('first text'), transcript('second text')] });
    render(<TranscriptsPage />);
    const button = (text: string) =>
      within(rowOf(text)).getByRole('button', { name: 'Copy transcript' });

    await act(async () => fireEvent.click(button('first')));
    act(() => vi.advanceTimersByTime(1000));
    await act(async () => fireEvent.click(button('second')));
    expect([button('first').title, button('second').title]).toEqual(['Copy transcript', 'Copied']);
    act(() => vi.advanceTimersByTime(1000));
    expect(button('second').title).toBe('Copied'); // its own 1,500 ms, not the first copy's
    act(() => vi.advanceTimersByTime(500));
    expect(button('second').title).toBe('Copy transcript');
  });

  it('shows no check mark when the clipboard write fails', async () => {
    fake = setUpPage({ transcriptions: [transcript('some text')] });
    fake.failures.set('clipboard_write_text', 'no clipboard');
    render(<TranscriptsPage />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy transcript' })));
    expect(screen.getByRole('button', { name: 'Copy transcript' }).title).toBe('Copy transcript');
  });

  it('finds a misspelt word after the debounce, with the count and the pending ring', () => {
    fake = setUpPage({
      transcriptions: [
        transcript('send the quarterly report to finance'),
        transcript('book a meeting room for friday'),
        transcript('call the dentist'),
      ],
    });
    render(<TranscriptsPage />);
    type('meetng');
    expect(screen.getByTitle('Searching…')).toBeTruthy();
    expect(rows()).toHaveLength(3);
    settleSearch();
    expect(screen.queryByTitle('Searching…')).toBeNull();
    expect(rows().map((r) => r.textContent)).toEqual([expect.stringContaining('meeting room')]);
    expect(screen.getByText('1 of 3')).toBeTruthy();

    type('zebra');
    settleSearch();
    expect(screen.getByText('No results for your search.')).toBeTruthy();
    expect(screen.getByText('0 of 3')).toBeTruthy();

    type('');
    settleSearch();
    expect(rows()).toHaveLength(3);
  });

  it('narrows by app and by date; a record without app has no badge', () => {
    fake = setUpPage({
      transcriptions: [
        transcript('slack message', { app: 'slack' }),
        transcript('no app at all', { app: '' }),
        transcript('old slack message', { app: 'slack', timestamp: NOW - 3 * DAY }),
        transcript('code comment', { app: 'vscode' }),
      ],
    });
    render(<TranscriptsPage />);
    expect(rowOf('no app').querySelector('.app-badge')).toBeNull();
    expect(within(rowOf('code comment')).getByTitle('VS Code')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /^Filter by app: / }));
    const menu = screen.getByRole('listbox', { name: 'Filter by app' });
    expect(
      within(menu)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['All apps✓', 'Slack', 'VS Code']);
    fireEvent.click(within(menu).getByRole('option', { name: 'Slack' }));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(rows()).toHaveLength(2);
    expect(screen.getByText('2 of 4')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /^Filter by date: / }));
    fireEvent.click(screen.getByRole('option', { name: 'Today' }));
    expect(rows().map((r) => r.textContent)).toEqual([expect.stringContaining('slack message')]);

    fireEvent.click(screen.getByRole('button', { name: /^Filter by app: / }));
    fireEvent.click(screen.getByRole('option', { name: 'VS Code' }));
    fireEvent.click(screen.getByRole('button', { name: /^Filter by date: / }));
    fireEvent.click(screen.getByRole('option', { name: 'Yesterday' }));
    expect(screen.getByText('No results for your search.')).toBeTruthy();
    expect(screen.getByText('0 of 4')).toBeTruthy();
  });

  it('offers no app select when no record has an application', () => {
    fake = setUpPage({ transcriptions: [transcript('one'), transcript('two')] });
    render(<TranscriptsPage />);
    expect(screen.queryByRole('button', { name: /^Filter by app: / })).toBeNull();
    expect(screen.getByRole('button', { name: /^Filter by date: / }).textContent).toContain(
      'All time',
    );
  });
});
