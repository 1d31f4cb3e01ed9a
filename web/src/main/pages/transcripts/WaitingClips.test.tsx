// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { useFailedClips } from '../../data/failedClips';
import { NOW, setUpPage } from '../testing/pageTesting';
import { TranscriptsPage } from './TranscriptsPage';
import { formatClipLength } from './WaitingClips';

// The retry itself (requests, record, clipboard) is tested with the real
// providers' fake in engine/session/rescue.test.ts; here only its button.
const retry = vi.hoisted(() => ({ calls: [] as string[], finish: () => undefined as void }));
vi.mock('../../engine/session/rescue', () => ({
  retryFailedClip: (name: string) => {
    retry.calls.push(name);
    return new Promise<void>((resolve) => (retry.finish = resolve));
  },
}));

let fake: FakeHost;
beforeEach(() => {
  fake = setUpPage();
  useFailedClips.setState({ clips: [] });
  retry.calls = [];
  for (const [name, time, durationMs] of [
    ['older', NOW - 60_000, 83_000],
    ['newer', NOW, 7400],
  ] as const)
    fake.clips.set(name, {
      name,
      time,
      profile: 'slack',
      durationMs,
      mimeType: 'audio/webm',
      audio: 'AA==',
    });
});
afterEach(() => {
  cleanup();
  fake.uninstall();
});

async function showPage() {
  render(<TranscriptsPage />);
  return within(await screen.findByRole('region', { name: 'Waiting recordings' }));
}

describe('waiting recordings on the Transcripts page', () => {
  it('lists kept clips newest first with length and target, above the empty list', async () => {
    const inSection = await showPage();
    const items = inSection.getAllByRole('listitem').map((li) => li.textContent);
    expect(items[0]).toContain('0:07');
    expect(items[1]).toContain('1:23');
    expect(items[0]).toContain('Slack');
    expect(inSection.getByText(/2 recordings could not be transcribed/)).toBeTruthy();
    expect(screen.getByText(/No transcriptions yet/)).toBeTruthy();
  });

  it('Retry runs once per click while it works; Discard deletes the clip', async () => {
    const inSection = await showPage();
    const [first] = inSection.getAllByRole('button', { name: 'Retry transcription' });
    fireEvent.click(first);
    expect(retry.calls).toEqual(['newer']);
    expect(first.textContent).toBe('Retrying…');
    expect((first as HTMLButtonElement).disabled).toBe(true);
    await act(async () => retry.finish());
    expect(first.textContent).toBe('Retry');

    const [, second] = inSection.getAllByRole('button', { name: 'Discard recording' });
    await act(async () => {
      fireEvent.click(second);
    });
    await vi.waitFor(() => expect([...fake.clips.keys()]).toEqual(['newer']));
    await vi.waitFor(() => expect(inSection.getAllByRole('listitem')).toHaveLength(1));
  });

  it('shows nothing while no clip waits', async () => {
    fake.clips.clear();
    render(<TranscriptsPage />);
    await act(async () => undefined);
    expect(screen.queryByRole('region', { name: 'Waiting recordings' })).toBeNull();
  });

  it.each([
    [0, '0:00'],
    [7400, '0:07'],
    [59_600, '1:00'],
    [83_000, '1:23'],
    [Number.NaN, '0:00'],
  ])('length %d ms reads %s', (ms, text) => {
    expect(formatClipLength(ms)).toBe(text);
  });
});
