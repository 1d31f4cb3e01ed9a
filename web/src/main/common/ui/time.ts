// Record time stamps in the user's locale and clock convention: abbreviated
// month, day of month, two-digit hour and minute.
const recordTime = new Intl.DateTimeFormat(undefined, {
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

export function formatRecordTime(ms: number): string {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? '' : recordTime.format(date);
}
