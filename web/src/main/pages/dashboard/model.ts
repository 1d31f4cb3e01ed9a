// What the Dashboard shows, computed from the record lists: the seven-day
// counts, the uses per local day for the activity strip, and the feed of the
// most recent items. Pure functions; times are milliseconds since the epoch.
import type { ChatSession } from '../../engine/session';
import type { TransformRecord, TranscriptionRecord } from '../../data/records';

export const WEEK_MS = 7 * 24 * 60 * 60 * 1000;
const RECENT_PER_LIST = 20;
export const RECENT_SHOWN = 8;
export const FEED_TEXT_MAX = 80;

export interface Lists {
  transcriptions: readonly TranscriptionRecord[];
  aiSessions: readonly ChatSession[];
  transforms: readonly TransformRecord[];
}

export interface WeekCounts {
  transcriptions: number;
  aiQueries: number;
  transforms: number;
  total: number;
}

const userMessages = (s: ChatSession) => (s.messages ?? []).filter((m) => m.role === 'user');

export function weekCounts(lists: Lists, now: number): WeekCounts {
  const since = now - WEEK_MS;
  const recent = (t: number) => t >= since;
  return {
    transcriptions: lists.transcriptions.filter((r) => recent(r.timestamp)).length,
    aiQueries: lists.aiSessions
      .filter((s) => recent(s.timestamp))
      .reduce((sum, s) => sum + userMessages(s).length, 0),
    transforms: lists.transforms.filter((r) => recent(r.timestamp)).length,
    total: lists.transcriptions.length + lists.aiSessions.length + lists.transforms.length,
  };
}

// Uses on each of `days` (local midnights, oldest first, consecutive): one
// per transcription and transform, one per question of a session on the day
// it was asked (one for a session without questions). A time that is no
// date counts nowhere. Compares numbers only: the lists can be long.
export function weekUses(lists: Lists, days: readonly Date[]): number[] {
  const starts = days.map((d) => d.getTime());
  const last = days[days.length - 1];
  const end = new Date(last.getFullYear(), last.getMonth(), last.getDate() + 1).getTime();
  const counts = days.map(() => 0);
  const count = (ms: unknown) => {
    if (typeof ms !== 'number' || !(ms >= starts[0] && ms < end)) return;
    let i = starts.length - 1;
    while (ms < starts[i]) i--;
    counts[i] += 1;
  };
  for (const r of lists.transcriptions) count(r.timestamp);
  for (const r of lists.transforms) count(r.timestamp);
  for (const s of lists.aiSessions) {
    let questions = 0;
    for (const m of s.messages ?? []) {
      if (m.role !== 'user') continue;
      questions += 1;
      count(typeof m.timestamp === 'number' ? m.timestamp : s.timestamp);
    }
    if (questions === 0) count(s.timestamp);
  }
  return counts;
}

export function intensityLevel(uses: number): 0 | 1 | 2 | 3 | 4 {
  if (uses <= 0) return 0;
  if (uses <= 2) return 1;
  if (uses <= 5) return 2;
  if (uses <= 9) return 3;
  return 4;
}

// Local midnights of the seven days ending with the day of `today`, oldest first.
export function weekDays(today: number): Date[] {
  const t = new Date(today);
  return Array.from(
    { length: 7 },
    (_, i) => new Date(t.getFullYear(), t.getMonth(), t.getDate() - 6 + i),
  );
}

export const usesText = (n: number) => `${n} ${n === 1 ? 'use' : 'uses'}`;
export const dayCountText = (n: number) => (n === 0 ? '—' : usesText(n));

export type FeedKind = 'transcription' | 'session' | 'transform';

export interface FeedItem {
  kind: FeedKind;
  id: string;
  text: string;
  timestamp: number;
}

function transformText(r: TransformRecord): string {
  const instruction = r.instruction ?? '';
  if (instruction !== '') return `${instruction}: ${(r.resultText ?? '').slice(0, 40)}`;
  return (r.originalText ?? '').slice(0, 60);
}

export function recentItems(lists: Lists): FeedItem[] {
  const items: FeedItem[] = [
    ...lists.transcriptions.slice(0, RECENT_PER_LIST).map((r): FeedItem => ({
      kind: 'transcription',
      id: r.id,
      text: r.text ?? '',
      timestamp: r.timestamp,
    })),
    ...lists.aiSessions.slice(0, RECENT_PER_LIST).map((s): FeedItem => ({
      kind: 'session',
      id: s.id,
      text: userMessages(s)[0]?.content ?? '',
      timestamp: s.timestamp,
    })),
    ...lists.transforms.slice(0, RECENT_PER_LIST).map((r): FeedItem => ({
      kind: 'transform',
      id: r.id,
      text: transformText(r),
      timestamp: r.timestamp,
    })),
  ];
  // Array.prototype.sort is stable: equal times keep the order above.
  return items.sort((a, b) => b.timestamp - a.timestamp).slice(0, RECENT_SHOWN);
}

export function shortened(text: string, max = FEED_TEXT_MAX): string {
  return text.length > max ? `${text.slice(0, max)}…` : text;
}

export function relativeTime(ms: number, now: number, locale?: string): string {
  const minutes = Math.floor((now - ms) / 60000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return new Date(ms).toLocaleDateString(locale);
}

export function greeting(name: string, nickname: string): string {
  const who = nickname || name;
  return who ? `Welcome back, ${who}` : 'Your Corvane overview';
}
