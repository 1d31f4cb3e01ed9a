// The OpenRouter catalog as the Models page shows it: read from the cache
// when the page opens, refreshed when missing or older than a day, and by
// hand. One refresh at a time; a failed refresh is silent and keeps the list.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  fetchCatalog,
  isCatalogStale,
  readCatalog,
  writeCatalog,
  type CatalogCache,
} from '../../engine/providers';
import { catalogStore } from '../../data/catalogStore';

export interface CatalogView {
  catalog: CatalogCache | null;
  loading: boolean;
  refresh(): void;
}

export function useCatalog(): CatalogView {
  const [catalog, setCatalog] = useState<CatalogCache | null>(null);
  const [loading, setLoading] = useState(false);
  const running = useRef(false);

  const refresh = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setLoading(true);
    try {
      const models = await fetchCatalog();
      const cache = { updatedAt: Date.now(), models };
      setCatalog(cache);
      await writeCatalog(catalogStore, cache);
    } catch {
      // The cached or offline list stays.
    } finally {
      running.current = false;
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    let live = true;
    void readCatalog(catalogStore).then((cached) => {
      if (!live) return;
      if (cached) setCatalog(cached);
      if (!cached || isCatalogStale(cached.updatedAt, Date.now())) void refresh();
    });
    return () => {
      live = false;
    };
  }, [refresh]);

  return { catalog, loading, refresh: () => void refresh() };
}
