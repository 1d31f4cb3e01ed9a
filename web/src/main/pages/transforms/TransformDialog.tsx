// The three texts of one transform in full. Unlike the chat dialog, Escape
// does not close it: only "✕" or a click on the backdrop do.
import { useEffect } from 'react';
import type { TransformRecord } from '../../data/records';
import { modelLabel } from '../../engine/providers';
import { profileById } from '../../engine/text';
import { Dialog, formatRecordTime } from '../../common/ui';

function Section({ label, text, missing }: { label: string; text: string; missing?: string }) {
  return (
    <section>
      <div className="section-label">{label}</div>
      {text === '' && missing !== undefined ? (
        <em className="muted">{missing}</em>
      ) : (
        <div className="transform-full">{text}</div>
      )}
    </section>
  );
}

export function TransformDialog({
  record,
  onClose,
}: {
  record: TransformRecord;
  onClose: () => void;
}) {
  // The shared dialog closes on Escape; this one keeps it from reaching it.
  useEffect(() => {
    const swallowEscape = (e: KeyboardEvent) => {
      if (e.key === 'Escape') e.stopPropagation();
    };
    window.addEventListener('keydown', swallowEscape, true);
    return () => window.removeEventListener('keydown', swallowEscape, true);
  }, []);

  const meta = [
    formatRecordTime(record.timestamp),
    modelLabel(record.model),
    record.app ? profileById(record.app).label : '—',
  ].join(' · ');
  return (
    <Dialog title="Transform Detail" meta={meta} wide onClose={onClose}>
      <div className="transform-sections">
        <Section label="Voice Instruction" text={record.instruction} missing="(no transcription)" />
        <Section label="Original Selection" text={record.originalText} />
        <Section
          label="Transformed Result"
          text={record.resultText}
          missing="No result was returned"
        />
      </div>
    </Dialog>
  );
}
