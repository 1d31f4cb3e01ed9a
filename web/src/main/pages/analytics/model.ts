// Usage over the whole history: the split by feature, the use per
// application, the last seven days, and the plain-text summary the page
// copies. Pure functions of the record lists; times in ms since the epoch.
import type { ChatSession } from '../../engine/session';
import { profileById } from '../../engine/text';
import type { TransformRecord, TranscriptionRecord } from '../../data/records';

export interface Lists {
  transcriptions: readonly TranscriptionRecord[];
  aiSessions: readonly ChatSession[];
  transforms: readonly TransformRecord[];
}

export interface FeatureRow {
  key: 'F8' | 'F9' | 'F10';
  label: string;
  count: number;
  colour: string;
  share: number;
}

export interface AppRow {
  id: string;
  label: string;
  icon: string;
  colour: string;
  count: number;
  share: number;
  percent: number;
}

export interface DayRow {
  day: Date;
  count: number;
}

export interface Analytics {
  dictations: number;
  chats: number;
  transforms: number;
  total: number;
  features: FeatureRow[];
  apps: AppRow[];
  days: DayRow[];
  week: number;
}

const APP_COLOURS: Readonly<Record<string, string>> = {
  vscode: '#60a5fa',
  cursor: '#c084fc',
  browser: '#facc15',
  edge: '#38bdf8',
  terminal: '#34d399',
  outlook: '#38bdf8',
  obsidian: '#a855f7',
  whatsapp: '#4ade80',
  discord: '#818cf8',
  slack: '#f472b6',
  word: '#60a5fa',
  generic: '#8a8a85',
};

const PALETTE = [
  '#4ade80',
  '#60a5fa',
  '#a855f7',
  '#fb923c',
  '#f472b6',
  '#2dd4bf',
  '#facc15',
  '#f87171',
  '#38bdf8',
  '#c084fc',
  '#fb7185',
  '#34d399',
];

const TWO_TO_32 = 4294967296;

export function appColour(id: string): string {
  if (Object.hasOwn(APP_COLOURS, id)) return APP_COLOURS[id];
  let hash = 0;
  for (let i = 0; i < id.length; i++) hash = (hash * 31 + id.charCodeAt(i)) % TWO_TO_32;
  return PALETTE[hash % PALETTE.length];
}

// count / total × 100 to the nearest whole number, halves up, in integers
// (29 of 200 is 15, which floating point would make 14.499…); 0 for no total.
export function percentOf(count: number, total: number): number {
  return total === 0 ? 0 : Math.floor((200 * count + total) / (2 * total));
}

const shareOf = (count: number, total: number) => (total === 0 ? 0 : count / total);

function appUsage(lists: Lists): AppRow[] {
  // Insertion order is the order of first meeting: transcriptions, then transforms.
  const counts = new Map<string, number>();
  for (const list of [lists.transcriptions, lists.transforms]) {
    for (const r of list) {
      const id = r.app || 'generic';
      counts.set(id, (counts.get(id) ?? 0) + 1);
    }
  }
  const sum = [...counts.values()].reduce((a, b) => a + b, 0);
  return [...counts]
    .map(([id, count]) => {
      const profile = profileById(id);
      return {
        id,
        label: profile.label,
        icon: profile.icon,
        colour: appColour(id),
        count,
        share: shareOf(count, sum),
        percent: percentOf(count, sum),
      };
    })
    .sort((a, b) => b.count - a.count);
}

function lastSevenDays(lists: Lists, today: number): DayRow[] {
  const t = new Date(today);
  const starts = Array.from(
    { length: 8 },
    (_, i) => new Date(t.getFullYear(), t.getMonth(), t.getDate() - 6 + i),
  );
  const rows = starts.slice(0, 7).map((day) => ({ day, count: 0 }));
  const first = starts[0].getTime();
  const end = starts[7].getTime();
  const count = (ms: number) => {
    if (!(ms >= first && ms < end)) return;
    for (let i = 6; i >= 0; i--) {
      if (ms >= starts[i].getTime()) {
        rows[i].count += 1;
        return;
      }
    }
  };
  for (const r of lists.transcriptions) count(r.timestamp);
  for (const s of lists.aiSessions) count(s.timestamp);
  for (const r of lists.transforms) count(r.timestamp);
  return rows;
}

export function computeAnalytics(lists: Lists, today: number): Analytics {
  const dictations = lists.transcriptions.length;
  const chats = lists.aiSessions.length;
  const transforms = lists.transforms.length;
  const total = dictations + chats + transforms;
  const feature = (key: FeatureRow['key'], label: string, count: number, colour: string) => ({
    key,
    label,
    count,
    colour,
    share: shareOf(count, total),
  });
  const days = lastSevenDays(lists, today);
  return {
    dictations,
    chats,
    transforms,
    total,
    features: [
      feature('F8', 'Dictation', dictations, '#4ade80'),
      feature('F9', 'Assistant', chats, '#fb923c'),
      feature('F10', 'Transform', transforms, '#a855f7'),
    ],
    apps: appUsage(lists),
    days,
    week: days.reduce((sum, d) => sum + d.count, 0),
  };
}

export function summaryText(a: Analytics, today: number, locale?: string): string {
  const top = a.apps[0];
  const dayFormat = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' });
  return [
    `Corvane Analytics — ${new Date(today).toLocaleDateString(locale)}`,
    `Total uses: ${a.total} (dictations ${a.dictations}, chats ${a.chats}, transforms ${a.transforms})`,
    `This week: ${a.week}`,
    top ? `Top app: ${top.label} (${top.count} uses, ${top.percent}%)` : 'Top app: —',
    '',
    'Per-app usage:',
    ...a.apps.map((app) => `- ${app.label}: ${app.count} (${app.percent}%)`),
    '',
    'Last 7 days:',
    ...a.days.map((d) => `- ${dayFormat.format(d.day)}: ${d.count}`),
  ].join('\n');
}
