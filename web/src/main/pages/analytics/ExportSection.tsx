// Copying and previewing the summary text.
import { useEffect, useState } from 'react';
import { copyText } from '../../../shared/clipboard';

export const COPIED_MARK_MS = 1500;

export function ExportSection({ summary }: { summary: string }) {
  const [copied, setCopied] = useState(false);
  const [preview, setPreview] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    // A failure is silent: the button simply does not confirm.
    copyText(summary).then(
      () => setCopied(true),
      () => undefined,
    );
  };
  return (
    <section className="card analytics-section">
      <h2 className="card-title">Export</h2>
      <div className="export-buttons">
        <button type="button" className="btn btn-primary" onClick={copy}>
          {copied ? 'Copied ✓' : 'Copy summary'}
        </button>
        <button
          type="button"
          className="btn"
          aria-expanded={preview}
          onClick={() => setPreview((p) => !p)}
        >
          {preview ? 'Hide preview' : 'Preview'}
        </button>
      </div>
      {preview && <pre className="summary-preview">{summary}</pre>}
      <p className="export-note muted">Preview the exact text that gets copied.</p>
    </section>
  );
}
