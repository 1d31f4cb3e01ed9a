#pragma once
// Key-value JSON store files in the data folder, one in-memory object per
// file shared by every window. Changes are saved automatically a moment
// after the last one. UI thread (reads of the snapshot file included),
// except the writes of saveInBackground.
// The folder and its files are the user's alone (0700 and 0600): they hold
// transcripts and chats.
//
// Values are kept as their JSON text, a list as the text of each item, so a
// change to one record touches that record only. A list item's text is in
// memory only when it is newer than the snapshot on disk (added since, or
// replayed from the journal at open) or when the file held it in another
// form (an older version's pretty-printed file, until it is rewritten a
// moment after it is opened);
// every other item is a range of the snapshot file, which the store keeps
// open read-only and reads from (pread) when a page asks for the item, so a
// history of hundreds of thousands of records costs the host about 40 bytes
// a record. A read that finds the file changed under it (an outside edit)
// is an error, never other bytes taken for the record.
//
// The small files are replaced whole and atomically on each write. The main
// page's data file (kJournaledStore), whose lists grow without limit, is a
// compact snapshot plus a journal beside it ("<name>.journal"): each save
// appends its changes, one JSON line each, and syncs them before it
// answers. The journal's first line names the snapshot it follows (a digest
// of the snapshot's bytes); once the journal outgrows the snapshot (or 1 MiB)
// the next save writes a new snapshot and starts a fresh journal, so a save
// costs its own changes plus, spread over many saves, about as much again.
// Opening = snapshot, then the journal's lines; a torn last line (a kill
// during its write) was never acknowledged and is dropped. A file written by
// an older version (one pretty-printed object) is read as a snapshot with no
// journal and rewritten compact by the autosave a moment after it is opened.
//
// A new snapshot (any store's whole-file write) is streamed to disk on the
// writer thread from the items' descriptors: ranges are copied from the
// snapshot before (the job shares its handle, so it stays open until the job
// is done), texts in memory are shared, never copied. Back on the UI thread
// the items the write held that are still there become ranges of the new
// file, and the old file is closed once nothing reads from it.
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/serial_worker.hpp"
#include "core/result.hpp"

namespace corvane {

// A snapshot file open for reading; defined with the store.
struct SnapshotFile;

// One list item: its JSON text in memory, or (no text) the `length` bytes
// at `offset` of the store's snapshot file.
struct StoredItem {
  std::shared_ptr<const std::string> text;
  uint64_t offset = 0;
  uint64_t length = 0;  // of the text, wherever it is
  // Unique in its store: names the item across a background write (an item
  // changes only by being replaced with a new one).
  uint64_t serial = 0;
};

// One key's value in a store as JSON text; a list as its items.
struct StoredValue {
  bool isList = false;
  std::string text;
  std::vector<StoredItem> items;
};

class StoreService : public QObject {
  Q_OBJECT
 public:
  // Tightens the folder and the files already in it to the user alone.
  explicit StoreService(QString dataDir, QObject* parent = nullptr);
  ~StoreService() override;

  // Opens the store. A file that cannot be read or parsed as a JSON object
  // (nesting deeper than kMaxJsonDepth included) is moved aside under a new
  // name (never overwritten) and the store starts empty; the answer is then
  // an error naming the new file, said once on standard error as well. A
  // file that cannot even be moved aside, or a link in the file's place,
  // leaves the store empty and unwritable for this run, so nothing is
  // written over it or through it.
  Status load(const std::string& path);
  Result<nlohmann::json> get(const std::string& path, const std::string& key);
  // The value under `key` as JSON text ("null" when absent), built from the
  // stored text without parsing it: what a page's read is answered with.
  Result<std::string> getText(const std::string& path, const std::string& key);
  // For a list, the text of the list of its `count` items from `start` on
  // (fewer at its end, none past it); any other value whole.
  Result<std::string> getText(const std::string& path, const std::string& key, size_t start, size_t count);
  Status set(const std::string& path, const std::string& key, nlohmann::json value);
  // Replaces `deleteCount` items of the list under `key` from `start` on
  // with `items`, so that a page adding one record to a list of thousands
  // sends that record only. `length` is the list's length the page
  // expects: any other (or no list there) is refused, nothing changes, and
  // the page writes the whole list instead.
  Status splice(const std::string& path, const std::string& key, size_t start, size_t deleteCount,
                nlohmann::json items, size_t length);
  Result<bool> remove(const std::string& path, const std::string& key);
  Status clear(const std::string& path);
  Status save(const std::string& path);
  // Saves like save(), but formats and writes the file on the writer thread;
  // `done` runs on the UI thread with the outcome. The UI thread only copies
  // the items' descriptors: a history of tens of thousands of records takes
  // a few hundred milliseconds to write, which would hold up every window
  // and the hotkeys. Writes of one file land in the order asked.
  void saveInBackground(const std::string& path, std::function<void(const Status&)> done);
  Result<nlohmann::json> entries(const std::string& path);
  // Writes every store with unsaved changes, or with a background write not
  // done yet (at exit).
  void flushAll();
  // Empties every open store and drops its unsaved changes; a background
  // write asked for before is skipped, or done by the time this returns, so
  // once the files are removed no old content comes back (the user wipes
  // their data). The snapshot files are let go: nothing reads them again.
  void forgetAll();

  const QString& dataDir() const { return dataDir_; }

  // Store names are the main page's store files, a fixed list.
  static bool isValidName(const std::string& path);
  // The store kept as a snapshot plus a journal of changes.
  static constexpr const char* kJournaledStore = "corvane-data.json";
  static constexpr const char* kJournalSuffix = ".journal";

 private:
  // The writes of one file, shared with the writer thread: a write older
  // than the one on disk is skipped.
  struct FileWrites {
    std::mutex mu;
    uint64_t written = 0;
    // The digest of the snapshot on disk, which a journal made afresh names.
    std::string snapshotDigest;
    // A journal append failed part-way: nothing more is appended to it
    // until a new snapshot replaces it.
    bool journalBroken = false;
  };
  using Value = StoredValue;
  using Data = std::map<std::string, StoredValue>;
  struct Store {
    Data data;
    std::unique_ptr<QTimer> autosave;
    bool dirty = false;
    // Why the file could not be read at open (every load answers with it).
    std::string loadProblem;
    // Set when the file could be neither read nor moved aside: why saving is refused.
    std::string unwritable;
    // Writes asked for so far (UI thread); each carries its number.
    uint64_t requested = 0;
    std::shared_ptr<FileWrites> writes = std::make_shared<FileWrites>();
    // Journaled store only: lines of changes not yet handed to the writer,
    // whether the next write must be a whole snapshot (none on disk yet, an
    // older form, a journal that cannot be appended to), and the sizes that
    // decide when the journal is folded into a new snapshot.
    bool journaled = false;
    std::string pending;
    bool needSnapshot = false;
    uint64_t snapshotBytes = 0;
    uint64_t journalBytes = 0;
    // The file the items without a text are ranges of, and the write that
    // made it (0: the one read at open), so that an older write's answer
    // arriving late is not taken for it.
    std::shared_ptr<SnapshotFile> snapshot;
    uint64_t rangesFrom = 0;
    uint64_t nextSerial = 0;
  };
  // Alive until the service is destroyed: a background write's answer is
  // posted only to a living service.
  struct Liveness {
    std::mutex mu;
    StoreService* service = nullptr;
  };
  // What one write puts on disk: the whole file (`values`, whose ranges are
  // read from `from`), or lines to append to the journal (`text`). A whole
  // write that landed leaves the new file open for reading and where each
  // list item of `values` now lies in it, in their order.
  struct WriteJob {
    bool journaled = false;
    bool whole = false;
    std::string text;
    std::vector<std::pair<std::string, StoredValue>> values;
    std::shared_ptr<SnapshotFile> from;
    std::shared_ptr<SnapshotFile> written;
    std::vector<uint64_t> offsets;
  };
  static Status writeFile(const QString& dataDir, const std::string& path, WriteJob& job, FileWrites& writes,
                          uint64_t number);
  // UI thread, after the whole write numbered `number` landed: the items it
  // held that are still in `store` become ranges of its file.
  static void adoptSnapshot(Store& store, WriteJob& job, uint64_t number);
  static Status appendJournal(const QString& file, const std::string& lines, FileWrites& writes);
  void backgroundSaveDone(const std::string& path, const Status& saved, WriteJob& job, uint64_t number);
  Result<Store*> open(const std::string& path);
  void readJournal(const QString& file, Store& store, const std::string& digest);
  void changed(Store& store, std::string line, bool drops = false);
  void tightenDataFolder();
  Status write(const std::string& path, Store& store);
  // The next write of `store`; taking it empties the pending lines.
  WriteJob takeWrite(Store& store);

  QString dataDir_;
  std::map<std::string, Store> stores_;
  // Started by large reads (the bytes answered since the last trim) or a
  // new snapshot taken up: a moment after, the memory of the answers and the
  // write's descriptors, freed by then, goes back to the system.
  QTimer trimLater_;
  std::size_t readSinceTrim_ = 0;
  std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
  SerialWorker writer_;
};

}  // namespace corvane
