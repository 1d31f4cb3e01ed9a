// Transcripts: every text that Dictation produced, newest first, searchable
// by text and filterable by application and date; each can be expanded and
// copied again. Reads the transcriptions of PageState and changes nothing;
// dictations waiting for a retry show above the list (WaitingClips).
import { useCallback, useState } from 'react';
import { usePageState } from '../../data/pageState';
import type { TranscriptionRecord } from '../../data/records';
import { PageHeader } from '../../common/ui';
import { SearchedList, useListSearch, WindowedList } from '../../common/list';
import { timestampOf, transcriptFields, TRANSCRIPTS_PLACEHOLDER } from '../../common/search';
import { TranscriptRow } from './TranscriptRow';
import { WaitingClips } from './WaitingClips';
import { useCopyMark } from './useCopyMark';
import './transcripts.css';

const appOf = (r: TranscriptionRecord) => r.app || undefined;
const keyOf = (r: TranscriptionRecord) => r.id;

export function TranscriptsPage() {
  const transcriptions = usePageState((s) => s.transcriptions);
  const search = useListSearch({
    records: transcriptions,
    fieldsOf: transcriptFields,
    timeOf: timestampOf,
    appOf,
  });
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const { copiedId, copy } = useCopyMark();

  const toggleExpanded = useCallback((id: string) => {
    setExpanded((prev) => {
      const next = new Set(prev);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const onCopy = useCallback((id: string, text: string) => void copy(id, text), [copy]);

  return (
    <div className="page">
      <PageHeader title="Transcripts" subtitle="Every F8 voice-to-cursor dictation" />
      <WaitingClips />
      <SearchedList
        search={search}
        total={transcriptions.length}
        placeholder={TRANSCRIPTS_PLACEHOLDER}
        empty={
          <>
            No transcriptions yet. Hold <code>F8</code> and speak to dictate.
          </>
        }
      >
        <WindowedList
          className="transcript-list"
          aria-label="Transcripts"
          items={search.listed}
          keyOf={keyOf}
          estimate={64}
          gap={8}
          renderItem={(r) => (
            <TranscriptRow
              record={r}
              expanded={expanded.has(r.id)}
              copied={copiedId === r.id}
              onToggleExpanded={toggleExpanded}
              onCopy={onCopy}
            />
          )}
        />
      </SearchedList>
    </div>
  );
}
