// The collapsible sidebar: the logo button toggles 60 px ↔ 220 px, one
// button per page. The expanded flag is the sidebar's own and not kept.
import { useState, type CSSProperties } from 'react';
import { usePageState } from '../engine/store/pageState';
import { PAGES } from './pages';

export function Sidebar() {
  const [expanded, setExpanded] = useState(false);
  const currentPage = usePageState((s) => s.currentPage);
  const setCurrentPage = usePageState((s) => s.setCurrentPage);
  const toggleLabel = expanded ? 'Collapse sidebar' : 'Expand sidebar';
  return (
    <nav className={expanded ? 'sidebar expanded' : 'sidebar'} aria-label="Pages">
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
      {PAGES.map(({ id, label, icon }) => {
        const active = id === currentPage;
        return (
          <button
            key={id}
            type="button"
            className={active ? 'nav-item active' : 'nav-item'}
            title={expanded ? undefined : label}
            aria-current={active ? 'page' : undefined}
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
