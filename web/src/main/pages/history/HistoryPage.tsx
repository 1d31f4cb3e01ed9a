// Chat History: the Assistant's conversations, most recent first, searchable
// over questions and answers and filterable by date; a card opens the whole
// exchange. Reads aiSessions of PageState and changes nothing.
import { useState } from 'react';
import type { ChatSession } from '../../engine/session';
import { usePageState } from '../../data/pageState';
import { EmptyState, PageHeader } from '../../common/ui';
import { FilterBar, SearchBox, useListSearch, WindowedList } from '../../common/list';
import { chatSessionFields, HISTORY_PLACEHOLDER, timestampOf } from '../../common/search';
import { SessionCard } from './SessionCard';
import { SessionDialog } from './SessionDialog';
import './history.css';

const keyOf = (s: ChatSession) => s.id;

export function HistoryPage() {
  const sessions = usePageState((s) => s.aiSessions);
  const search = useListSearch({
    records: sessions,
    fieldsOf: chatSessionFields,
    timeOf: timestampOf,
  });
  // The session as it was when opened: later answers do not change the dialog.
  const [open, setOpen] = useState<ChatSession | null>(null);

  return (
    <div className="page">
      <PageHeader
        title="Chat History"
        subtitle="F9 conversations — single questions or multi-turn chats"
      />
      {sessions.length === 0 ? (
        <EmptyState>
          No AI sessions yet. Hold <code>F9</code> and ask a question to get started.
        </EmptyState>
      ) : (
        <>
          <SearchBox
            value={search.text}
            onChange={search.setText}
            placeholder={HISTORY_PLACEHOLDER}
            pending={search.pending}
          />
          <FilterBar
            appOptions={[]}
            app="all"
            onApp={() => undefined}
            date={search.date}
            onDate={search.setDate}
            shown={search.listed.length}
            total={sessions.length}
          />
          {search.listed.length === 0 ? (
            <div className="list-empty">
              <EmptyState>No results for your search.</EmptyState>
            </div>
          ) : (
            <WindowedList
              aria-label="Chat sessions"
              items={search.listed}
              keyOf={keyOf}
              estimate={96}
              gap={10}
              renderItem={(s) => <SessionCard session={s} onOpen={setOpen} />}
            />
          )}
        </>
      )}
      {open && <SessionDialog session={open} onClose={() => setOpen(null)} />}
    </div>
  );
}
