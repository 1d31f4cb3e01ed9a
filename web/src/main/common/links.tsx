// Opening an address outside the program: the host hands web and mail
// addresses to the default browser or mail program; if the host cannot, the
// page opens the address in a window of its own.
import type { ReactNode } from 'react';
import { openUrl } from '../../shared/host';

export async function openExternal(url: string): Promise<void> {
  try {
    await openUrl(url);
  } catch {
    window.open(url, '_blank', 'noopener');
  }
}

/** A link to an outside address. The shell's document-wide link handling
 * may already have passed the click to the host; then this one stays out. */
export function ExternalLink({
  href,
  children,
  className,
}: {
  href: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noreferrer"
      className={className}
      onClick={(e) => {
        if (e.defaultPrevented) return;
        e.preventDefault();
        void openExternal(href);
      }}
    >
      {children}
    </a>
  );
}
