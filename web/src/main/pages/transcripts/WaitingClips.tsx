// Dictations whose transcription failed, waiting above the list with their
// time, length and target application: "Retry" runs transcription and
// polish again (the text then lands in the list and on the clipboard),
// "Discard recording" deletes the audio. Hidden while none wait.
import { useCallback, useEffect, useState } from 'react';
import { AppBadge, RetryGlyph, TrashGlyph } from '../../common/list';
import { formatRecordTime } from '../../common/ui';
import { retryFailedClip } from '../../engine/session';
import { discardFailedClip, refreshFailedClips, useFailedClips } from '../../data/failedClips';

/** "0:07", "1:23": minutes and seconds, rounded to the nearest second. */
export function formatClipLength(ms: number): string {
  const total = Math.max(0, Math.round((Number.isFinite(ms) ? ms : 0) / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

export function WaitingClips() {
  const clips = useFailedClips((s) => s.clips);
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => void refreshFailedClips(), []);

  const mark = useCallback((name: string, on: boolean) => {
    setBusy((prev) => {
      const next = new Set(prev);
      if (on) next.add(name);
      else next.delete(name);
      return next;
    });
  }, []);
  const act = (name: string, job: () => Promise<void>) => {
    mark(name, true);
    void job().finally(() => mark(name, false));
  };

  if (clips.length === 0) return null;
  const count = clips.length === 1 ? 'One recording' : `${clips.length} recordings`;
  return (
    <section className="waiting-clips" aria-label="Waiting recordings">
      <div className="waiting-head">
        <h2>Waiting for transcription</h2>
        <p>
          {count} could not be transcribed. Retry once your voice provider answers again; kept for 7
          days.
        </p>
      </div>
      <ul>
        {clips.map((c) => {
          const working = busy.has(c.name);
          return (
            <li key={c.name} className="waiting-clip">
              <div className="transcript-meta">
                <span className="transcript-time">{formatRecordTime(c.time)}</span>
                {c.profile ? <AppBadge app={c.profile} /> : null}
              </div>
              <div className="waiting-info">
                <span className="waiting-title">Voice recording</span>
                <span className="waiting-length">{formatClipLength(c.durationMs)}</span>
              </div>
              <button
                type="button"
                className="btn btn-primary btn-small"
                aria-label="Retry transcription"
                disabled={working}
                onClick={() => act(c.name, () => retryFailedClip(c.name))}
              >
                <RetryGlyph />
                {working ? 'Retrying…' : 'Retry'}
              </button>
              <button
                type="button"
                className="icon-button"
                aria-label="Discard recording"
                title="Discard recording"
                disabled={working}
                onClick={() => act(c.name, () => discardFailedClip(c.name))}
              >
                <TrashGlyph />
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
