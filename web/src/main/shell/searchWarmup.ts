// The transcripts' search prepared in idle time from the start, and again a
// moment after every change of the list: the first search of a run then costs
// what later ones do, however long the history (tens of thousands of records
// take the better part of a second to index at once). Once a list is
// prepared, its older records give their texts up (transcriptTexts.ts); should
// the index be dropped later, they take them back from the store before the
// list is indexed again. The other lists are shorter and are prepared when
// their page opens.
import { prepareInIdle } from '../common/list/useListSearch';
import { timestampOf, transcriptFields } from '../common/search';
import { usePageState } from '../data/pageState';
import { needsTextsBack, releaseOlderTexts, takeTextsBack } from '../data/transcriptTexts';

/** How long the list stays unchanged before it is indexed: dictations come in bursts. */
const SETTLE_MS = 3000;

export function keepTranscriptSearchPrepared(): () => void {
  let idle: { cancel: () => void } | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = () => {
    idle?.cancel();
    clearTimeout(timer);
    timer = setTimeout(() => {
      const list = usePageState.getState().transcriptions;
      const prepare = () => {
        if (list !== usePageState.getState().transcriptions) return;
        idle = prepareInIdle(list, transcriptFields, timestampOf, () => releaseOlderTexts(list));
      };
      if (!needsTextsBack(list)) prepare();
      else
        takeTextsBack(list).then(prepare, (e: unknown) => {
          console.error('Transcript texts could not be read back for the search:', e);
        });
    }, SETTLE_MS);
  };
  schedule();
  const unsubscribe = usePageState.subscribe((state, previous) => {
    if (state.transcriptions !== previous.transcriptions) schedule();
  });
  return () => {
    unsubscribe();
    idle?.cancel();
    clearTimeout(timer);
  };
}
