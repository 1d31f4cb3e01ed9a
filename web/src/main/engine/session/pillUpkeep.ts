// Keeps the pill window usable while the main page runs: the indicator
// switch follows the settings, and the pill is re-raised regularly.
import * as host from '../../../shared/host';
import { usePageState } from '../../data/pageState';

export const PILL_KEEPALIVE_MS = 3000;

export function startPillUpkeep(): () => void {
  const ensure = () => {
    host.ensurePillVisible().catch(() => undefined);
  };
  const applyIndicator = (show: boolean) => {
    host.setPillDisabled(!show).catch(() => undefined);
  };
  applyIndicator(usePageState.getState().settings.showRecordingIndicator);
  const unsubscribe = usePageState.subscribe((state, previous) => {
    if (state.settings.showRecordingIndicator !== previous.settings.showRecordingIndicator) {
      applyIndicator(state.settings.showRecordingIndicator);
    }
  });
  ensure();
  const timer = setInterval(ensure, PILL_KEEPALIVE_MS);
  const onVisible = () => {
    if (document.visibilityState === 'visible') ensure();
  };
  window.addEventListener('focus', ensure);
  document.addEventListener('visibilitychange', onVisible);
  return () => {
    unsubscribe();
    clearInterval(timer);
    window.removeEventListener('focus', ensure);
    document.removeEventListener('visibilitychange', onVisible);
  };
}
