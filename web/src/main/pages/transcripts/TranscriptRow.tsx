// One dictation: time, application, the text (shortened beyond 280
// characters with "Show more") and its copy button. An older record's text
// is read from the store when the row shows (transcriptTexts.ts).
import { memo } from 'react';
import type { TranscriptionRecord } from '../../data/records';
import { useTranscriptText } from '../../data/transcriptTexts';
import { formatRecordTime } from '../../common/ui';
import { AppBadge, CheckGlyph, CopyGlyph, shorten } from '../../common/list';

/** Texts longer than this show shortened until expanded. */
export const TRANSCRIPT_PREVIEW_CHARS = 280;
/** Shown for an older record whose text the data store no longer holds at its place. */
export const TEXT_UNREADABLE = 'This text could not be read from your data.';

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
  const text = useTranscriptText(record);
  const short = text ? shorten(text, TRANSCRIPT_PREVIEW_CHARS) : '';
  const long = text ? short !== text : false;
  return (
    <div className="transcript-row">
      <div className="transcript-meta">
        <span className="transcript-time">{formatRecordTime(record.timestamp)}</span>
        {record.app ? <AppBadge app={record.app} /> : null}
      </div>
      <div className={text == null ? 'transcript-text unread' : 'transcript-text selectable'}>
        {text === undefined
          ? '…'
          : text === null
            ? TEXT_UNREADABLE
            : expanded || !long
              ? text
              : short}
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
        disabled={text == null}
        onClick={() => text != null && onCopy(record.id, text)}
      >
        {copied ? <CheckGlyph /> : <CopyGlyph />}
      </button>
    </div>
  );
});
