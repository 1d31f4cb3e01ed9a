// The collapsible sidebar: the logo button toggles 60 px ↔ 220 px, one
// button per page. The expanded flag is the sidebar's own and not kept.
// Keyboard: the page buttons are one stop of the Tab order (the current
// page's), the arrow keys, Home and End move between them, and Ctrl+1 …
// Ctrl+8 open the pages from anywhere in the shell (named in the tooltips).
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { usePageState } from '../data/pageState';
import { PAGES, pageShortcut, shortcutPage } from './pages';

export function Sidebar() {
  const [expanded, setExpanded] = useState(false);
  const currentPage = usePageState((s) => s.currentPage);
  const setCurrentPage = usePageState((s) => s.setCurrentPage);
  const nav = useRef<HTMLElement>(null);
  const toggleLabel = expanded ? 'Collapse sidebar' : 'Expand sidebar';

  const items = () => [...(nav.current?.querySelectorAll<HTMLElement>('.nav-item') ?? [])];

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const id = shortcutPage(e);
      if (!id) return;
      e.preventDefault();
      const inSidebar = nav.current?.contains(document.activeElement) ?? false;
      usePageState.getState().setCurrentPage(id);
      // The page that had the focus is gone: the new page's title takes it,
      // or, from the sidebar, the new page's button.
      requestAnimationFrame(() => {
        const target = inSidebar
          ? nav.current?.querySelector<HTMLElement>(`[data-page="${id}"]`)
          : document.querySelector<HTMLElement>('main.content h1');
        target?.focus();
      });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const onArrows = (e: KeyboardEvent<HTMLElement>) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    const to =
      e.key === 'ArrowDown'
        ? (at + 1) % list.length
        : e.key === 'ArrowUp'
          ? (at - 1 + list.length) % list.length
          : e.key === 'Home'
            ? 0
            : e.key === 'End'
              ? list.length - 1
              : -1;
    if (to < 0) return;
    e.preventDefault();
    list[to].focus();
  };

  return (
    <nav
      ref={nav}
      className={expanded ? 'sidebar expanded' : 'sidebar'}
      aria-label="Pages"
      onKeyDown={onArrows}
    >
      <button
        type="button"
        className="sidebar-logo"
        title={toggleLabel}
        aria-label={toggleLabel}
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
      >
        <img className="logo-app" src="/icons/app-icon.svg" alt="Corvane" />
        <img className="logo-hover" src="/icons/sidebar.svg" alt="" />
      </button>
      {PAGES.map(({ id, label, icon }, index) => {
        const active = id === currentPage;
        const shortcut = pageShortcut(index);
        return (
          <button
            key={id}
            type="button"
            className={active ? 'nav-item active' : 'nav-item'}
            title={expanded ? shortcut.text : `${label} (${shortcut.text})`}
            aria-current={active ? 'page' : undefined}
            aria-keyshortcuts={shortcut.aria}
            tabIndex={active ? 0 : -1}
            data-page={id}
            onClick={() => {
              if (!active) setCurrentPage(id);
            }}
          >
            <span
              className="nav-icon"
              aria-hidden="true"
              style={{ '--icon': `url(${icon})` } as CSSProperties}
            />
            <span className="nav-label">{label}</span>
          </button>
        );
      })}
    </nav>
  );
}
