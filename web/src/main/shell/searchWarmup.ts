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
import type { TranscriptionRecord } from '../data/records';
import {
  needsTextsBack,
  releaseOlderTexts,
  takeTextsBack,
  untilArrivalIndexed,
} from '../data/transcriptTexts';

/** How long the list stays unchanged before it is indexed: dictations come in bursts. */
const SETTLE_MS = 3000;

export function keepTranscriptSearchPrepared(): () => void {
  let idle: { cancel: () => void } | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // A preparation under way is let finish when the list changes: the next
  // list (a dictation's, with one record in front) then keeps its index
  // rather than have the whole history indexed from the start again.
  let preparing = false;
  let changedMeanwhile = false;
  let stopped = false;
  const prepare = (list: readonly TranscriptionRecord[]) => {
    preparing = true;
    idle = prepareInIdle(list, transcriptFields, timestampOf, () => {
      preparing = false;
      releaseOlderTexts(list);
      if (changedMeanwhile) schedule();
    });
  };
  const schedule = () => {
    changedMeanwhile = preparing;
    if (preparing) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      void untilArrivalIndexed().then(() => {
        if (preparing || stopped) return;
        const list = usePageState.getState().transcriptions;
        if (!needsTextsBack(list)) prepare(list);
        else
          takeTextsBack(list).then(
            () => {
              if (list === usePageState.getState().transcriptions) prepare(list);
              else schedule();
            },
            (e: unknown) => {
              console.error('Transcript texts could not be read back for the search:', e);
            },
          );
      });
    }, SETTLE_MS);
  };
  schedule();
  const unsubscribe = usePageState.subscribe((state, previous) => {
    if (state.transcriptions !== previous.transcriptions) schedule();
  });
  return () => {
    stopped = true;
    unsubscribe();
    idle?.cancel();
    clearTimeout(timer);
  };
}
