// How a session summary reads in the history view. Pure.

export const TITLE_MAX = 64;
export const PREVIEW_MAX = 96;

// Cuts by characters, never inside a surrogate pair.
function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? `${chars.slice(0, max).join('')}…` : text;
}

export function summaryTitle(title: string): string {
  return title === '' ? 'Untitled' : cut(title, TITLE_MAX);
}

export function summaryPreview(preview: string): string {
  return cut(preview, PREVIEW_MAX);
}

// "openai/gpt-oss-120b" reads "gpt-oss-120b"; an id ending in "/" stays whole.
export function modelTag(model: string): string {
  const tail = model.slice(model.lastIndexOf('/') + 1);
  return tail === '' ? model : tail;
}

export function turnsTag(turns: number): string | null {
  return turns > 1 ? `${turns} turns` : null;
}

export function summaryTime(timestamp: number, locale?: string): string {
  return new Date(timestamp).toLocaleString(locale, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}
