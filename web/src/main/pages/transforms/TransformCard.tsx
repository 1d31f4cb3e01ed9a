// One transform in the list: when, which model and application, the spoken
// instruction as a tag, the start of the result and of the original
// selection. Opens the transform dialog.
import { memo } from 'react';
import type { TransformRecord } from '../../data/records';
import { modelLabel } from '../../engine/providers';
import { ClickableCard, formatRecordTime } from '../../common/ui';
import { AppBadge, shorten } from '../../common/list';

export const INSTRUCTION_TAG_CHARS = 28;
export const RESULT_CHARS = 110;
export const ORIGINAL_CHARS = 120;

export const TransformCard = memo(function TransformCard({
  record,
  onOpen,
}: {
  record: TransformRecord;
  onOpen: (r: TransformRecord) => void;
}) {
  return (
    <ClickableCard
      className="record-card selectable"
      ignoreWhileSelecting
      onActivate={() => onOpen(record)}
    >
      <div className="record-meta">
        <span>{formatRecordTime(record.timestamp)}</span>
        <span className="model-tag">{modelLabel(record.model)}</span>
        {record.app ? <AppBadge app={record.app} /> : null}
        <span className="instruction-tag">
          {record.instruction ? `“${shorten(record.instruction, INSTRUCTION_TAG_CHARS)}”` : '—'}
        </span>
      </div>
      <div className="transform-line">
        <span className="line-label">Result: </span>
        {record.resultText ? (
          shorten(record.resultText, RESULT_CHARS)
        ) : (
          <em className="muted">No result</em>
        )}
      </div>
      <div className="transform-line original">
        <span className="line-label">Original: </span>
        {shorten(record.originalText, ORIGINAL_CHARS)}
      </div>
    </ClickableCard>
  );
});
