// The two resets at the end of the Settings page, and the footer.
import { useState } from 'react';
import { ExternalLink as Link } from '../../common/links';
import { platformWords } from '../../../shared/platform';
import { APP_VERSION, PRODUCT_LINKS } from '../../../shared/product';

export function DangerZone({ onWipe }: { onWipe(): Promise<void> }) {
  const [confirming, setConfirming] = useState(false);
  const [wiping, setWiping] = useState(false);
  return (
    <section className="danger-zone" aria-label="Danger zone">
      <h2>Danger zone</h2>
      <p className="setting-desc">
        Permanently wipe all stored data (history, settings, dictionary, saved model catalog, and
        API keys) and reset Corvane to its initial state. Clears the current clipboard;{' '}
        {platformWords().clipboardHistoryNote}
      </p>
      {confirming ? (
        <div className="confirm-row">
          <span>Are you sure? This cannot be undone.</span>
          <button
            type="button"
            className="btn btn-danger"
            disabled={wiping}
            onClick={async () => {
              setWiping(true);
              await onWipe();
              setConfirming(false);
              setWiping(false);
            }}
          >
            Yes, wipe everything
          </button>
          <button
            type="button"
            className="btn"
            disabled={wiping}
            onClick={() => setConfirming(false)}
          >
            Cancel
          </button>
        </div>
      ) : (
        <button type="button" className="btn btn-danger" onClick={() => setConfirming(true)}>
          Wipe all data
        </button>
      )}
    </section>
  );
}

export function SetupWizard({ onRerun }: { onRerun(): void }) {
  return (
    <section className="settings-section" aria-label="Setup wizard">
      <h2>Setup wizard</h2>
      <p className="setting-desc">
        Re-run the first-time setup (microphone, API key, startup, legal acceptance) without wiping
        your history or dictionary.
      </p>
      <button type="button" className="btn" onClick={onRerun}>
        Re-run setup
      </button>
    </section>
  );
}

export function Footer() {
  const website = PRODUCT_LINKS.website.replace(/^https?:\/\//, '');
  return (
    <footer className="settings-footer">
      <div className="footer-entry">
        <div className="footer-label">Version</div>
        <div>{APP_VERSION}</div>
      </div>
      <div className="footer-entry">
        <div className="footer-label">Email</div>
        <Link href={`mailto:${PRODUCT_LINKS.email}`}>{PRODUCT_LINKS.email}</Link>
      </div>
      <div className="footer-entry">
        <div className="footer-label">Instagram</div>
        <Link href={PRODUCT_LINKS.instagram}>
          {PRODUCT_LINKS.instagram.replace(/^https?:\/\/(www\.)?instagram\.com\//, '@')}
        </Link>
      </div>
      <div className="footer-entry">
        <div className="footer-label">Website</div>
        <Link href={PRODUCT_LINKS.website}>{website}</Link>
      </div>
      <div className="footer-entry">
        <div className="footer-label">Legal</div>
        <div>
          <Link href={PRODUCT_LINKS.privacy}>Privacy</Link>
          {' · '}
          <Link href={PRODUCT_LINKS.terms}>Terms</Link>
          {' · '}
          <Link href={PRODUCT_LINKS.about}>About</Link>
        </div>
      </div>
    </footer>
  );
}
