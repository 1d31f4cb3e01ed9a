// Which row's copy button shows its check mark: set after a successful copy,
// cleared 1,500 ms later unless a later copy has moved it meanwhile.
import { useCallback, useEffect, useRef, useState } from 'react';
import { copyText } from '../../../shared/clipboard';

export const COPIED_MARK_MS = 1500;

export function useCopyMark(): {
  copiedId: string | null;
  copy: (id: string, text: string) => Promise<void>;
} {
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = useCallback(async (id: string, text: string) => {
    if (text === '') return;
    try {
      await copyText(text);
    } catch {
      return; // a failed write shows nothing
    }
    clearTimeout(timer.current);
    setCopiedId(id);
    timer.current = setTimeout(() => setCopiedId(null), COPIED_MARK_MS);
  }, []);

  return { copiedId, copy };
}
