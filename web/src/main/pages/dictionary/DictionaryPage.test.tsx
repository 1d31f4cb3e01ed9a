// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { FakeHost } from '../../../shared/testing/fakeHost';
import { exportDictionary } from '../../engine/text';
import { defaultDictionary } from '../../data/dictionaryEntries';
import { usePageState } from '../../data/pageState';
import { DATA_STORE } from '../../data/persistence';
import { NOW, settleSearch, setUpPage } from '../testing/pageTesting';
import { DictionaryPage } from './DictionaryPage';

let fake: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  fake = setUpPage();
});
afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets the store writes that a change started finish. */
const flush = () => act(async () => {});
const words = () => usePageState.getState().dictionary.map((e) => e.word);
const savedWords = () =>
  (fake.saved.get(DATA_STORE)?.dictionary as { word: string; enabled: boolean }[]).map((e) =>
    e.enabled ? e.word : `(${e.word})`,
  );
const notice = () => screen.queryByRole('status', { name: '' })?.textContent ?? null;
const card = (word: string) =>
  screen.getAllByRole('listitem').find((r) => r.querySelector('.word')?.textContent === word)!;
const counters = () => [...document.querySelectorAll('.counter')].map((c) => c.textContent);
const field = () => within(screen.getByRole('dialog')).getByRole('textbox') as HTMLInputElement;
const submitWord = (text: string) => {
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.submit(field().form!);
};
const chooseFile = async (file: File) => {
  const input = screen.getByTestId('dictionary-import') as HTMLInputElement;
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  await act(async () => fireEvent.change(input));
};

describe('Dictionary page', () => {
  it('adds a word first, saves the list and reports it; refuses one that exists', async () => {
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Add Word' }));
    expect(within(screen.getByRole('dialog')).getByRole('heading').textContent).toBe(
      'Add Custom Word',
    );
    expect(document.activeElement).toBe(field());
    expect(field().required).toBe(true);
    expect(field().placeholder).toBe('Groq  •  Corvane  •  PostgreSQL');

    submitWord('   ');
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(notice()).toBeNull();

    submitWord(' Kubernetes ');
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(words()[0]).toBe('Kubernetes');
    expect(savedWords()).toEqual(['Kubernetes', 'Groq', 'Corvane', 'VS Code']);
    expect(notice()).toBe('✨ Added "Kubernetes" to dictionary');
    expect(counters()).toEqual(['4 Active words', '4 Total words']);

    fireEvent.click(screen.getByRole('button', { name: 'Add Word' }));
    submitWord('groq');
    expect(screen.getByRole('dialog').textContent).toContain(
      '"groq" is already in your dictionary',
    );
    expect(words()).toHaveLength(4);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('renames, switches off and deletes words, saving each change', async () => {
    render(<DictionaryPage />);
    fireEvent.click(within(card('Groq')).getByRole('button', { name: 'Edit' }));
    expect(within(screen.getByRole('dialog')).getByRole('heading').textContent).toBe('Edit Word');
    expect(field().value).toBe('Groq');
    fireEvent.change(field(), { target: { value: 'GroqCloud' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await flush();
    expect(notice()).toBe('✨ Updated "GroqCloud"');
    expect(savedWords()).toEqual(['GroqCloud', 'Corvane', 'VS Code']);

    const toggle = within(card('Corvane')).getByRole('switch', { name: 'Toggle word active' });
    expect(toggle.parentElement!.title).toBe('Disable this word');
    fireEvent.click(toggle);
    await flush();
    expect(card('Corvane').firstElementChild!.className).toContain('disabled');
    expect(within(card('Corvane')).getByRole('switch').parentElement!.title).toBe(
      'Enable this word',
    );
    expect(counters()).toEqual(['2 Active words', '3 Total words']);
    expect(savedWords()).toEqual(['GroqCloud', '(Corvane)', 'VS Code']);
    expect(notice()).toBe('✨ Updated "GroqCloud"'); // a switch sets no notice

    fireEvent.click(within(card('VS Code')).getByRole('button', { name: 'Delete' }));
    await flush();
    expect(savedWords()).toEqual(['GroqCloud', '(Corvane)']);
    expect(notice()).toBe('✨ Removed "VS Code"');
  });

  it('shows each notice 3 seconds from its own start', () => {
    render(<DictionaryPage />);
    fireEvent.click(within(card('Groq')).getByRole('button', { name: 'Delete' }));
    act(() => vi.advanceTimersByTime(2000));
    fireEvent.click(within(card('Corvane')).getByRole('button', { name: 'Delete' }));
    act(() => vi.advanceTimersByTime(2500));
    expect(notice()).toBe('✨ Removed "Corvane"');
    act(() => vi.advanceTimersByTime(500));
    expect(notice()).toBeNull();
  });

  it('exports every word as a dated JSON download and closes the menu', async () => {
    usePageState.getState().toggleDictionaryEntry('default-corvane');
    vi.setSystemTime(Date.UTC(2026, 11, 31, 23, 30));
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:dictionary';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Manage' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Export JSON (.json)' }));

    expect(clicked.map((a) => [a.download, a.getAttribute('href')])).toEqual([
      ['corvane-dictionary-2026-12-31.json', 'blob:dictionary'],
    ]);
    expect(blob!.type).toBe('application/json');
    const text = await blob!.text();
    expect(text).toBe(exportDictionary(usePageState.getState().dictionary));
    expect(JSON.parse(text)[1]).toMatchObject({ word: 'Corvane', enabled: false });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    [
      'the exported file',
      exportDictionary(defaultDictionary()),
      'All imported words already exist',
      3,
    ],
    [
      'a file of two new words',
      '[{"word":"Vite"},{"word":"groq"},{"word":"Zod"}]',
      'Imported 2 words',
      5,
    ],
    ['an object', '{"word":"Vite"}', 'No valid dictionary words found in file', 3],
  ])('imports %s', async (_name, text, message, count) => {
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Manage' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Import JSON...' }));
    await chooseFile(new File([text], 'words.json', { type: 'application/json' }));
    expect(notice()).toBe(`✨ ${message}`);
    expect(words()).toHaveLength(count);
    expect(screen.queryByRole('menu')).toBeNull();
    expect((screen.getByTestId('dictionary-import') as HTMLInputElement).value).toBe('');
  });

  it('reports a file that cannot be read', async () => {
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Manage' }));
    const unreadable = new File(['x'], 'broken.json');
    unreadable.text = () => Promise.reject(new Error('gone'));
    await chooseFile(unreadable);
    expect(notice()).toBe('✨ Failed to parse dictionary file');
    expect(words()).toEqual(['Groq', 'Corvane', 'VS Code']);
  });

  it('closes the menu on a click elsewhere on the page', () => {
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Manage' }));
    fireEvent.mouseDown(within(screen.getByRole('menu')).getByText('Import JSON...'));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('Total words', { exact: false }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('switches the dictionary off for Dictation and saves the settings at once', async () => {
    render(<DictionaryPage />);
    fireEvent.click(screen.getByRole('switch', { name: 'Toggle F8 Dictionary' }));
    await flush();
    expect(usePageState.getState().settings.dictionaryEnabledF8).toBe(false);
    const saved = fake.saved.get(DATA_STORE)?.settings as Record<string, unknown>;
    expect([saved.dictionaryEnabledF8, saved.dictionaryEnabledF10]).toEqual([false, true]);
    expect(
      screen.getByRole('switch', { name: 'Toggle F8 Dictionary' }).getAttribute('aria-checked'),
    ).toBe('false');
  });

  it('searches words, and shows the empty dictionary text', () => {
    render(<DictionaryPage />);
    fireEvent.change(screen.getByPlaceholderText('Smart search words…'), {
      target: { value: 'corvan' },
    });
    settleSearch();
    expect(
      screen.getAllByRole('listitem').map((r) => r.querySelector('.word')!.textContent),
    ).toEqual(['Corvane']);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'xyz' } });
    settleSearch();
    expect(screen.getByText('No words match your search.')).toBeTruthy();

    act(() => usePageState.getState().setDictionary([]));
    expect(screen.getByText('Your dictionary is empty').parentElement!.textContent).toBe(
      'Your dictionary is emptyClick Add Word to teach Corvane a name or term — e.g. Groq, so "grok" or "grock" always come out right.',
    );
  });
});
