// "Manage": a small menu with the export and the import of the dictionary
// file. The import opens the system's file chooser limited to ".json"; a
// cancelled chooser leaves the menu open, any chosen file closes it.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { DownloadGlyph } from '../../common/list';

export interface ManageMenuProps {
  onExport: () => void;
  /** Reads and merges the chosen file; the menu closes when it settles. */
  onImport: (file: File) => Promise<void>;
}

export function ManageMenu({ onExport, onImport }: ManageMenuProps) {
  const [open, setOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);

  // A click anywhere else on the page closes the menu.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (e.target instanceof Node && boxRef.current?.contains(e.target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const chosen = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    try {
      await onImport(file);
    } finally {
      // Reset, so that the same file can be chosen again.
      input.value = '';
      setOpen(false);
    }
  };

  return (
    <div className="manage" ref={boxRef}>
      <button
        type="button"
        className="plain-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <DownloadGlyph />
        Manage
      </button>
      {open && (
        <div className="manage-menu" role="menu">
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              onExport();
              setOpen(false);
            }}
          >
            Export JSON (.json)
          </button>
          <button type="button" role="menuitem" onClick={() => fileRef.current?.click()}>
            Import JSON...
          </button>
        </div>
      )}
      <input
        ref={fileRef}
        type="file"
        accept=".json"
        hidden
        data-testid="dictionary-import"
        onChange={(e) => void chosen(e)}
      />
    </div>
  );
}
