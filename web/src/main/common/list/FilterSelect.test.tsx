// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { FilterSelect } from './FilterSelect';

afterEach(cleanup);

function renderSelect(value = 'all') {
  const onChange = vi.fn();
  render(
    <FilterSelect
      value={value}
      allLabel="All time"
      label="Filter by date"
      options={[
        { value: 'today', label: 'Today' },
        { value: 'week', label: 'Past 7 days' },
      ]}
      onChange={onChange}
    />,
  );
  return { onChange, button: screen.getByRole('button', { name: /^Filter by date: / }) };
}

describe('FilterSelect', () => {
  it('shows the chosen label, outlines and checks it in the menu, and sets a choice', () => {
    const { onChange, button } = renderSelect('week');
    expect(button.textContent).toBe('Past 7 days▾');
    fireEvent.click(button);
    expect(button.textContent).toBe('Past 7 days▴');
    const chosen = screen.getByRole('option', { selected: true });
    expect([chosen.textContent, chosen.className]).toEqual([
      'Past 7 days✓',
      'select-option chosen',
    ]);
    fireEvent.click(screen.getByRole('option', { name: 'All time' }));
    expect(onChange).toHaveBeenCalledWith('all');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    [
      'a click on the backdrop',
      () => fireEvent.mouseDown(document.querySelector('.select-backdrop')!),
    ],
    ['a scroll outside the menu', () => fireEvent.scroll(document)],
    ['a window resize', () => fireEvent(window, new Event('resize'))],
  ])('closes without change on %s', (_name, act) => {
    const { onChange, button } = renderSelect();
    fireEvent.click(button);
    fireEvent.scroll(screen.getByRole('listbox'));
    expect(screen.getByRole('listbox')).toBeTruthy();
    act();
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});
