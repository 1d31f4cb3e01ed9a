// One dictation: time, application, the text (shortened beyond 280
// characters with "Show more") and its copy button.
import { memo } from 'react';
import type { TranscriptionRecord } from '../../data/records';
import { formatRecordTime } from '../../common/ui';
import { AppBadge, CheckGlyph, CopyGlyph, shorten } from '../../common/list';

/** Texts longer than this show shortened until expanded. */
export const TRANSCRIPT_PREVIEW_CHARS = 280;

export interface TranscriptRowProps {
  record: TranscriptionRecord;
  expanded: boolean;
  copied: boolean;
  onToggleExpanded: (id: string) => void;
  onCopy: (id: string, text: string) => void;
}

export const TranscriptRow = memo(function TranscriptRow({
  record,
  expanded,
  copied,
  onToggleExpanded,
  onCopy,
}: TranscriptRowProps) {
  const short = shorten(record.text, TRANSCRIPT_PREVIEW_CHARS);
  const long = short !== record.text;
  return (
    <div className="transcript-row">
      <div className="transcript-meta">
        <span className="transcript-time">{formatRecordTime(record.timestamp)}</span>
        {record.app ? <AppBadge app={record.app} /> : null}
      </div>
      <div className="transcript-text selectable">
        {expanded || !long ? record.text : short}
        {long && (
          <>
            {' '}
            <button
              type="button"
              className="link-button"
              onClick={() => onToggleExpanded(record.id)}
            >
              {expanded ? 'Show less' : 'Show more'}
            </button>
          </>
        )}
      </div>
      <button
        type="button"
        className={copied ? 'icon-button copied' : 'icon-button'}
        aria-label="Copy transcript"
        title={copied ? 'Copied' : 'Copy transcript'}
        onClick={() => onCopy(record.id, record.text)}
      >
        {copied ? <CheckGlyph /> : <CopyGlyph />}
      </button>
    </div>
  );
});
