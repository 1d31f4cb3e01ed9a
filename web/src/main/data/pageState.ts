// PageState: the main page's single in-memory state store. Actions change
// memory only; persisting is the caller's explicit save (persistence.ts).
import { create } from 'zustand';
import { defaultDictionary, type DictionaryEntry } from './dictionaryEntries';
import type { ChatSession } from '../engine/session/chatSession';
import type { TransformRecord, TranscriptionRecord } from './records';
import { defaultSettings, type Settings } from './settings';

export type ActiveMode = 'f8' | 'f9' | 'transform' | null;

export interface PageStateData {
  settings: Settings;
  transcriptions: TranscriptionRecord[];
  aiSessions: ChatSession[];
  transforms: TransformRecord[];
  dictionary: DictionaryEntry[];
  activeChatId: string | null;
  f9SkipResume: boolean;
  isRecording: boolean;
  activeMode: ActiveMode;
  currentPage: string;
}

export interface PageStateActions {
  setSettings(partial: Partial<Settings>): void;
  resetSettings(): void;
  addTranscription(record: TranscriptionRecord): void;
  clearTranscriptions(): void;
  addAiSession(session: ChatSession): void;
  updateAiSession(id: string, partial: Partial<ChatSession>): void;
  clearAiSessions(): void;
  addTransform(record: TransformRecord): void;
  clearTransforms(): void;
  addDictionaryEntry(entry: DictionaryEntry): void;
  updateDictionaryEntry(id: string, partial: Partial<DictionaryEntry>): void;
  deleteDictionaryEntry(id: string): void;
  toggleDictionaryEntry(id: string): void;
  setDictionary(list: DictionaryEntry[]): void;
  clearDictionary(): void;
  setActiveChatId(id: string | null): void;
  setF9SkipResume(flag: boolean): void;
  setRecording(flag: boolean): void;
  setActiveMode(mode: ActiveMode): void;
  setCurrentPage(id: string): void;
  // Replaces the loaded data in one step (start-up load).
  replaceLoaded(
    data: Pick<
      PageStateData,
      'settings' | 'transcriptions' | 'aiSessions' | 'transforms' | 'dictionary'
    >,
  ): void;
}

export type PageState = PageStateData & PageStateActions;

export function initialPageStateData(): PageStateData {
  return {
    settings: defaultSettings(),
    transcriptions: [],
    aiSessions: [],
    transforms: [],
    dictionary: defaultDictionary(),
    activeChatId: null,
    f9SkipResume: false,
    isRecording: false,
    activeMode: null,
    currentPage: 'dashboard',
  };
}

export const usePageState = create<PageState>()((set) => ({
  ...initialPageStateData(),
  setSettings: (partial) => set((s) => ({ settings: { ...s.settings, ...partial } })),
  resetSettings: () => set({ settings: defaultSettings() }),
  addTranscription: (record) => set((s) => ({ transcriptions: [record, ...s.transcriptions] })),
  clearTranscriptions: () => set({ transcriptions: [] }),
  addAiSession: (session) => set((s) => ({ aiSessions: [session, ...s.aiSessions] })),
  updateAiSession: (id, partial) =>
    set((s) => {
      const found = s.aiSessions.find((x) => x.id === id);
      if (!found) return {};
      return { aiSessions: [{ ...found, ...partial }, ...s.aiSessions.filter((x) => x.id !== id)] };
    }),
  clearAiSessions: () => set({ aiSessions: [], activeChatId: null }),
  addTransform: (record) => set((s) => ({ transforms: [record, ...s.transforms] })),
  clearTransforms: () => set({ transforms: [] }),
  addDictionaryEntry: (entry) => set((s) => ({ dictionary: [entry, ...s.dictionary] })),
  updateDictionaryEntry: (id, partial) =>
    set((s) => ({
      dictionary: s.dictionary.map((e) =>
        e.id === id ? { ...e, ...partial, updatedAt: Date.now() } : e,
      ),
    })),
  deleteDictionaryEntry: (id) =>
    set((s) => ({ dictionary: s.dictionary.filter((e) => e.id !== id) })),
  toggleDictionaryEntry: (id) =>
    set((s) => ({
      dictionary: s.dictionary.map((e) =>
        e.id === id ? { ...e, enabled: !e.enabled, updatedAt: Date.now() } : e,
      ),
    })),
  setDictionary: (list) => set({ dictionary: list }),
  clearDictionary: () => set({ dictionary: [] }),
  setActiveChatId: (id) => set({ activeChatId: id }),
  setF9SkipResume: (flag) => set({ f9SkipResume: flag }),
  setRecording: (flag) => set({ isRecording: flag }),
  setActiveMode: (mode) => set({ activeMode: mode }),
  setCurrentPage: (id) => set({ currentPage: id }),
  replaceLoaded: (data) => set(data),
}));
