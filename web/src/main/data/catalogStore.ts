// The OpenRouter catalog cache in its own store file, under the key
// "catalog", apart from the user's data so that a large catalog is never
// rewritten with it.
import * as host from '../../shared/host';
import type { CatalogCache, CatalogStore } from '../engine/providers/catalog';

export const CATALOG_STORE = 'openrouter-catalog.json';

export const catalogStore: CatalogStore = {
  load: async () => {
    await host.storeLoad(CATALOG_STORE).catch(() => undefined);
    return host.storeGet(CATALOG_STORE, 'catalog');
  },
  save: async (value: CatalogCache) => {
    await host.storeSet(CATALOG_STORE, 'catalog', value);
    await host.storeSave(CATALOG_STORE);
  },
  clear: async () => {
    await host.storeClear(CATALOG_STORE);
    await host.storeSave(CATALOG_STORE);
  },
};
