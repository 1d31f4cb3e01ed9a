// The main page's root: Loading until the engine's start-up sequence ends
// (successfully or not), then the onboarding or the shell, following the
// setting onboardingDone at every moment. The engine itself was started
// before React (main.tsx) and lives for the whole page.
import { useEffect, useState } from 'react';
import { usePageState } from '../data/pageState';
import { installNavigateListener } from './navigation';
import { installPageBehaviour } from './pageBehaviour';
import { OnboardingView, pageFor } from './pages';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { keepTranscriptSearchPrepared } from './searchWarmup';

export function Root({ started }: { started: Promise<void> }) {
  const [loading, setLoading] = useState(true);
  const onboardingDone = usePageState((s) => s.settings.onboardingDone);

  useEffect(() => installPageBehaviour(), []);
  useEffect(() => installNavigateListener(), []);
  useEffect(() => keepTranscriptSearchPrepared(), []);
  useEffect(() => {
    let live = true;
    void started
      .catch(() => undefined)
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [started]);

  if (loading) {
    return (
      <div className="loading" data-loading="true">
        <div className="spinner" role="status" aria-label="Loading" />
      </div>
    );
  }
  // data-ready: start-up has ended and the window is drawn (tests wait for it).
  return (
    <div className="window" data-ready="true">
      <TitleBar />
      {onboardingDone ? (
        <div className="window-body">
          <Sidebar />
          <Content />
        </div>
      ) : (
        <main className="content">
          <OnboardingView />
        </main>
      )}
    </div>
  );
}

// The current page, created anew whenever another page replaces it.
function Content() {
  const currentPage = usePageState((s) => s.currentPage);
  const { id, Page } = pageFor(currentPage);
  return (
    <main className="content" data-page={id}>
      <Page key={id} />
    </main>
  );
}
