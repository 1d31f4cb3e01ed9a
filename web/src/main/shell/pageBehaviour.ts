// Document-wide behaviour of the main page: no browser context menu, and
// links meant for a new window go to the default browser or mail program
// through the host instead of being followed inside the page.
import { openUrl } from '../../shared/host';

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

// The address a click should hand to the host, or null to leave the click alone.
export function externalTarget(
  anchor: { href: string; target: string } | null,
  modifiers: { ctrlKey: boolean; shiftKey: boolean },
): string | null {
  if (!anchor || !anchor.href) return null;
  if (anchor.target !== '_blank' && !modifiers.ctrlKey && !modifiers.shiftKey) return null;
  try {
    return EXTERNAL_SCHEMES.has(new URL(anchor.href).protocol) ? anchor.href : null;
  } catch {
    return null;
  }
}

export function installPageBehaviour(doc: Document = document): () => void {
  const onContextMenu = (e: Event) => e.preventDefault();
  const onClick = (e: MouseEvent) => {
    const anchor = (e.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null;
    const url = externalTarget(anchor, e);
    if (url === null) return;
    e.preventDefault();
    openUrl(url).catch((err: unknown) => console.error('Opening a link failed:', err));
  };
  doc.addEventListener('contextmenu', onContextMenu);
  doc.addEventListener('click', onClick, true);
  return () => {
    doc.removeEventListener('contextmenu', onContextMenu);
    doc.removeEventListener('click', onClick, true);
  };
}
