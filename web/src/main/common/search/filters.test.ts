import { afterEach, describe, expect, it } from 'vitest';
import { appOptions, filter, passesDateFilter, type DateFilter } from './filters';
import { placeMenu } from './menu';

const savedTz = process.env.TZ;
afterEach(() => {
  // Assigning undefined would store the string "undefined", a zone of its own.
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

const local = (y: number, mo: number, d: number, h: number, mi: number) =>
  new Date(y, mo - 1, d, h, mi).getTime();

describe('date filter', () => {
  it.each<[string, DateFilter, number, boolean]>([
    ['yesterday 23:50', 'yesterday', local(2026, 3, 9, 23, 50), true],
    ['two days back 23:50', 'yesterday', local(2026, 3, 8, 23, 50), false],
    ['today 00:10', 'yesterday', local(2026, 3, 10, 0, 10), false],
    ['today 00:10', 'today', local(2026, 3, 10, 0, 10), true],
    ['yesterday 23:50', 'today', local(2026, 3, 9, 23, 50), false],
    ['exactly 7 days back', 'week', local(2026, 3, 10, 0, 30) - 7 * 86_400_000, true],
    ['7 days and 1 ms back', 'week', local(2026, 3, 10, 0, 30) - 7 * 86_400_000 - 1, false],
    ['29 days back', 'month', local(2026, 3, 10, 0, 30) - 29 * 86_400_000, true],
    ['31 days back', 'month', local(2026, 3, 10, 0, 30) - 31 * 86_400_000, false],
    ['long ago', 'all', 0, true],
  ])('at 00:30: a record of %s passes %s: %s', (_n, value, time, passes) => {
    expect(passesDateFilter(time, value, local(2026, 3, 10, 0, 30))).toBe(passes);
  });

  it('takes the calendar day before, also after a daylight-saving change', () => {
    process.env.TZ = 'Europe/Berlin';
    // Clocks went forward on 29 March 2026; 24 hours before 00:30 on the 30th is 23:30 on the 28th.
    const now = local(2026, 3, 30, 0, 30);
    expect(passesDateFilter(local(2026, 3, 29, 23, 50), 'yesterday', now)).toBe(true);
    expect(passesDateFilter(local(2026, 3, 28, 23, 50), 'yesterday', now)).toBe(false);
    expect(passesDateFilter(local(2026, 3, 30, 0, 5), 'today', now)).toBe(true);
  });
});

describe('filter', () => {
  const now = local(2026, 3, 10, 12, 0);
  const records = [
    { id: 'a', app: 'slack', time: now - 1000 },
    { id: 'b', app: 'vscode', time: now - 1000 },
    { id: 'c', app: 'slack', time: now - 3 * 86_400_000 },
  ];
  const run = (app: string, date: DateFilter) =>
    filter(records, app, date, now, (r) => r.app, (r) => r.time).map((r) => r.id);

  it.each<[string, DateFilter, string[]]>([
    ['all', 'all', ['a', 'b', 'c']],
    ['slack', 'all', ['a', 'c']],
    ['slack', 'today', ['a']],
    ['all', 'week', ['a', 'b', 'c']],
    ['word', 'all', []],
  ])('app %s, date %s', (app, date, out) => {
    expect(run(app, date)).toEqual(out);
  });
});

describe('appOptions', () => {
  const profiles = [
    { id: 'vscode', label: 'VS Code', icon: '/app-icons/vscode.svg' },
    { id: 'excel', label: 'Excel', icon: '/app-icons/excel.svg' },
    { id: 'generic', label: 'Generic', icon: '/app-icons/generic.svg' },
  ];

  it('lists distinct known ids by label, unknown ids as generic', () => {
    const records = [{ app: 'vscode' }, { app: '' }, { app: 'excel' }, { app: 'vscode' }, { app: 'mystery' }, {}];
    expect(appOptions(records, (r: { app?: string }) => r.app, profiles, 'en')).toEqual([
      { id: 'excel', label: 'Excel', icon: '/app-icons/excel.svg' },
      { id: 'mystery', label: 'Generic', icon: '/app-icons/generic.svg' },
      { id: 'vscode', label: 'VS Code', icon: '/app-icons/vscode.svg' },
    ]);
  });

  it('gives no options for records without applications', () => {
    expect(appOptions([{ id: 1 }, { id: 2 }], () => undefined, profiles)).toEqual([]);
  });
});

describe('placeMenu', () => {
  const button = (left: number, top: number, width = 100, height = 30) => ({ left, top, width, height });

  it.each([
    ['below, minimum width', button(50, 100), 3, 1024, { left: 50, top: 136, width: 170, height: 146, upwards: false }],
    ['width capped, height capped', button(50, 100, 260), 12, 1024, { left: 50, top: 136, width: 240, height: 320, upwards: false }],
    ['upwards near the bottom', button(50, 700), 4, 1024, { left: 50, top: 514, width: 170, height: 180, upwards: true }],
    ['kept 8 px from the right edge', button(900, 100), 1, 1024, { left: 1024 - 8 - 170, top: 136, width: 170, height: 78, upwards: false }],
    ['left margin wins in a narrow window', button(2, 100), 1, 150, { left: 8, top: 136, width: 170, height: 78, upwards: false }],
    ['no room either way: down, clamped to height − 100', button(50, 300, 100, 400), 12, 1024, { left: 50, top: 668, width: 170, height: 320, upwards: false }],
  ])('%s', (_n, b, options, windowWidth, out) => {
    expect(placeMenu(b, options, windowWidth, 768)).toEqual(out);
  });
});
