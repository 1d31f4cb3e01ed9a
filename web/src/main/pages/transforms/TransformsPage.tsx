// Transforms: every selection rewrite, newest first, searchable over the
// instruction, the result and the original, filterable by application and
// date; a card opens the three texts in full. Reads transforms of PageState
// and changes nothing.
import { useState } from 'react';
import { hotkeyDisplayName } from '../../../shared/hotkeys';
import { usePageState } from '../../data/pageState';
import type { TransformRecord } from '../../data/records';
import { PageHeader } from '../../common/ui';
import { SearchedList, useListSearch, WindowedList } from '../../common/list';
import { timestampOf, transformFields, TRANSFORMS_PLACEHOLDER } from '../../common/search';
import { TransformCard } from './TransformCard';
import { TransformDialog } from './TransformDialog';
import './transforms.css';

const appOf = (r: TransformRecord) => r.app || undefined;
const keyOf = (r: TransformRecord) => r.id;

export function TransformsPage() {
  const transforms = usePageState((s) => s.transforms);
  const binding = usePageState((s) => hotkeyDisplayName(s.settings.hotkeys.transform));
  const search = useListSearch({
    records: transforms,
    fieldsOf: transformFields,
    timeOf: timestampOf,
    appOf,
  });
  // The record as it was when opened.
  const [open, setOpen] = useState<TransformRecord | null>(null);

  return (
    <div className="page">
      <PageHeader
        title="Transforms"
        subtitle={`F10 selection transforms — drag text, hold ${binding}, speak the edit, release`}
      />
      <SearchedList
        search={search}
        total={transforms.length}
        placeholder={TRANSFORMS_PLACEHOLDER}
        empty={
          <>
            No transforms yet. Select text in any app, hold <code>{binding}</code>, say e.g. “Make
            this formal”, and release.
          </>
        }
      >
        <WindowedList
          aria-label="Transforms"
          items={search.listed}
          keyOf={keyOf}
          estimate={118}
          gap={10}
          renderItem={(r) => <TransformCard record={r} onOpen={setOpen} />}
        />
      </SearchedList>
      {open && <TransformDialog record={open} onClose={() => setOpen(null)} />}
    </div>
  );
}
