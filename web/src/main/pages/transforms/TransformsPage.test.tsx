// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { defaultSettings } from '../../data/settings';
import { NOW, setUpPage, transform } from '../testing/pageTesting';
import { TransformsPage } from './TransformsPage';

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
const open = (i = 0) => fireEvent.click(within(cards()[i]).getByRole('button'));
const section = (label: string) =>
  screen.getByText(label, { selector: '.section-label' }).nextElementSibling!;

describe('Transforms page', () => {
  it('names the Transform binding in the subtitle and the empty state', () => {
    const settings = defaultSettings();
    settings.hotkeys.transform = { vk: 0x54, ctrl: true, alt: true, shift: false, win: false };
    fake = setUpPage({ settings });
    render(<TransformsPage />);
    const name = screen.getByText('Ctrl + Alt + T', { selector: 'code' });
    expect(name.parentElement!.textContent).toBe(
      'No transforms yet. Select text in any app, hold Ctrl + Alt + T, say e.g. “Make this formal”, and release.',
    );
    expect(screen.getByText(/^F10 selection transforms/).textContent).toBe(
      'F10 selection transforms — drag text, hold Ctrl + Alt + T, speak the edit, release',
    );
    expect(screen.queryByLabelText(/^Filter by date: /)).toBeNull();
  });

  it('shows a failed attempt and an empty instruction on the card and in the dialog', () => {
    fake = setUpPage({ transforms: [transform({ resultText: '', instruction: '', app: '' })] });
    render(<TransformsPage />);
    const card = cards()[0];
    expect(card.querySelector('.instruction-tag')!.textContent).toBe('—');
    expect(card.textContent).toContain('No result');
    expect(card.querySelector('.app-badge')).toBeNull();

    open();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('heading').textContent).toBe('Transform Detail');
    expect(dialog.querySelector('.dialog-meta')!.textContent).toMatch(/ · GPT-OSS 120B · —$/);
    expect(section('Voice Instruction').textContent).toBe('(no transcription)');
    expect(section('Transformed Result').textContent).toBe('No result was returned');
  });

  it('shortens the instruction tag, result and original, and shows them whole in the dialog', () => {
    const instruction = 'i'.repeat(40);
    const resultText = `${'r'.repeat(110)}+more`;
    const originalText = `line one\n${'o'.repeat(120)}`;
    fake = setUpPage({
      transforms: [transform({ instruction, resultText, originalText, app: 'slack' })],
    });
    render(<TransformsPage />);
    const card = cards()[0];
    expect(card.querySelector('.instruction-tag')!.textContent).toBe(`“${'i'.repeat(28)}…”`);
    expect(card.textContent).toContain(`Result: ${'r'.repeat(110)}…`);
    expect(card.textContent).toContain(`Original: ${originalText.slice(0, 120)}…`);
    expect(within(card).getByTitle('Slack')).toBeTruthy();

    open();
    expect(section('Voice Instruction').textContent).toBe(instruction);
    expect(section('Original Selection').textContent).toBe(originalText);
    expect(section('Transformed Result').textContent).toBe(resultText);
    expect(screen.getByRole('dialog').querySelector('.dialog-meta')!.textContent).toMatch(
      / · Slack$/,
    );
  });

  it('ignores Escape and closes on ✕ or a click on the backdrop', () => {
    fake = setUpPage({ transforms: [transform()] });
    render(<TransformsPage />);
    open();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    open();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
