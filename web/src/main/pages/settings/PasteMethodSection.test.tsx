// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { initialPageStateData, usePageState } from '../../data/pageState';
import type { PasteRule } from '../../engine/text';
import { PasteMethodSection, recentTargets } from './PasteMethodSection';

afterEach(cleanup);

function mount(rules: PasteRule[], targets: string[] = []) {
  usePageState.setState({
    ...initialPageStateData(),
    transcriptions: targets.map((target, i) => ({
      id: String(i),
      text: 't',
      timestamp: 100 - i,
      app: 'generic',
      ...(target ? { target } : {}),
    })),
  });
  const onChange = vi.fn();
  render(<PasteMethodSection rules={rules} onChange={onChange} />);
  return onChange;
}

describe('Paste method section', () => {
  it('adds a rule for a recent target, changes and removes rules', () => {
    const rules: PasteRule[] = [{ app: 'xterm', method: 'shift_insert' }];
    const onChange = mount(rules, ['xterm', 'keepassxc', '', 'KeePassXC', 'gedit']);
    // Recent targets, each once, without the one that has a rule.
    expect(screen.getAllByRole('button', { name: /^Use / }).map((b) => b.textContent)).toEqual([
      'keepassxc',
      'gedit',
    ]);
    const add = screen.getByRole('button', { name: 'Add rule' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Use keepassxc' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Paste method for the new rule' }), {
      target: { value: 'type' },
    });
    fireEvent.click(add);
    expect(onChange).toHaveBeenLastCalledWith([...rules, { app: 'keepassxc', method: 'type' }]);

    fireEvent.change(screen.getByRole('combobox', { name: 'Paste method for xterm' }), {
      target: { value: 'ctrl_shift_v' },
    });
    expect(onChange).toHaveBeenLastCalledWith([{ app: 'xterm', method: 'ctrl_shift_v' }]);
    fireEvent.click(screen.getByRole('button', { name: 'Remove rule for xterm' }));
    expect(onChange).toHaveBeenLastCalledWith([]);
  });

  it('a typed name that already has a rule cannot be added twice', () => {
    mount([{ app: 'xterm', method: 'shift_insert' }]);
    fireEvent.change(screen.getByRole('combobox', { name: 'Application' }), {
      target: { value: ' XTerm ' },
    });
    expect((screen.getByRole('button', { name: 'Add rule' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect(
      Array.from(
        (screen.getByRole('combobox', { name: 'Paste method for xterm' }) as HTMLSelectElement)
          .options,
      ).map((o) => o.textContent),
    ).toEqual(['Ctrl+V', 'Ctrl+Shift+V', 'Shift+Insert', 'Type the text']);
  });

  it('recent targets stop at eight', () => {
    expect(
      recentTargets(Array.from({ length: 12 }, (_, i) => ({ target: `app${i}` }))),
    ).toHaveLength(8);
  });
});
