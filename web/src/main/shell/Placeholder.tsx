// Stand-ins for pages that are not built yet.
import { EmptyState } from '../common/ui/EmptyState';
import { PageHeader } from '../common/ui/PageHeader';
import { usePageState } from '../engine/store/pageState';

export function comingSoon(title: string) {
  function ComingSoonPage() {
    return (
      <div className="page">
        <PageHeader title={title} />
        <EmptyState>The {title} page is coming soon.</EmptyState>
      </div>
    );
  }
  ComingSoonPage.displayName = `ComingSoon(${title})`;
  return ComingSoonPage;
}

export function OnboardingPlaceholder() {
  const finish = () => {
    const { setSettings } = usePageState.getState();
    setSettings({ onboardingDone: true });
  };
  return (
    <div className="page">
      <PageHeader title="Welcome to Corvane" subtitle="The guided setup is coming soon." />
      <div className="card coming-soon">
        <p className="muted">Hold F8 to dictate, F9 to ask, F10 to transform the selection.</p>
        <button type="button" className="btn btn-primary" onClick={finish}>
          Continue to Corvane
        </button>
      </div>
    </div>
  );
}
