// The page's notice banner: each notice shows for 3,000 ms; a newer one
// replaces it and gets its own 3,000 ms.
import { useCallback, useEffect, useRef, useState } from 'react';

export const NOTICE_MS = 3000;

export function useNotice(): { notice: string | null; show: (text: string) => void } {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const show = useCallback((text: string) => {
    clearTimeout(timer.current);
    setNotice(text);
    timer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);

  return { notice, show };
}
