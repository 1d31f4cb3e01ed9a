// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ClickableCard } from './ClickableCard';
import { Dialog } from './Dialog';
import { Toggle } from './Toggle';
import { formatRecordTime } from './time';

afterEach(cleanup);

describe('ClickableCard', () => {
  it('activates on click, Enter and Space, and keeps Space from scrolling', () => {
    const onActivate = vi.fn();
    render(<ClickableCard onActivate={onActivate}>card</ClickableCard>);
    const card = screen.getByRole('button');
    expect(card.tabIndex).toBe(0);
    fireEvent.click(card);
    fireEvent.keyDown(card, { key: 'Enter' });
    const space = fireEvent.keyDown(card, { key: ' ' });
    fireEvent.keyDown(card, { key: 'a' });
    expect(onActivate).toHaveBeenCalledTimes(3);
    expect(space).toBe(false);
  });

  it('ignores a click while text is selected only when asked to', () => {
    const opened = vi.fn();
    const plain = vi.fn();
    render(
      <>
        <ClickableCard onActivate={opened} ignoreWhileSelecting>
          some text to select
        </ClickableCard>
        <ClickableCard onActivate={plain}>other</ClickableCard>
      </>,
    );
    const range = document.createRange();
    range.selectNodeContents(screen.getByText('some text to select'));
    window.getSelection()!.addRange(range);
    fireEvent.click(screen.getByText('some text to select'));
    fireEvent.click(screen.getByText('other'));
    expect(opened).not.toHaveBeenCalled();
    expect(plain).toHaveBeenCalledTimes(1);
    window.getSelection()!.removeAllRanges();
    fireEvent.click(screen.getByText('some text to select'));
    expect(opened).toHaveBeenCalledTimes(1);
  });
});

describe('Dialog', () => {
  it('closes on the backdrop, the ✕ button and Escape, not on a click inside', () => {
    const onClose = vi.fn();
    render(
      <Dialog title="Details" meta="Jan 3" onClose={onClose}>
        <p>body text</p>
      </Dialog>,
    );
    expect(screen.getByRole('dialog', { name: 'Details' })).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('body text'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.dialog-backdrop')!);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('Dialog focus', () => {
  it('takes the focus, keeps Tab inside, and gives the focus back to its opener', () => {
    function Host({ open }: { open: boolean }) {
      return (
        <>
          <button>opener</button>
          {open && (
            <Dialog title="Details" onClose={() => undefined}>
              <button>inside</button>
            </Dialog>
          )}
        </>
      );
    }
    const { rerender } = render(<Host open={false} />);
    const opener = screen.getByRole('button', { name: 'opener' });
    opener.focus();
    rerender(<Host open />);
    const dialog = screen.getByRole('dialog', { name: 'Details' });
    expect(document.activeElement).toBe(dialog);
    const close = screen.getByRole('button', { name: 'Close' });
    const inside = screen.getByRole('button', { name: 'inside' });
    inside.focus();
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(inside);
    rerender(<Host open={false} />);
    expect(document.activeElement).toBe(opener);
  });
});

describe('Toggle', () => {
  it('reports the opposite state and nothing while disabled', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Toggle checked label="Sounds" onChange={onChange} />);
    const toggle = screen.getByRole('switch', { name: 'Sounds' });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenLastCalledWith(false);
    rerender(<Toggle checked label="Sounds" onChange={onChange} disabled small />);
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe('formatRecordTime', () => {
  it('shows month, day and two-digit hour and minute; nothing for an invalid time', () => {
    const text = formatRecordTime(new Date(2026, 2, 5, 7, 4).getTime());
    expect(text).toMatch(/Mar/);
    expect(text).toMatch(/\b5\b/);
    expect(text).toMatch(/07:04/);
    expect(formatRecordTime(Number.NaN)).toBe('');
  });
});
