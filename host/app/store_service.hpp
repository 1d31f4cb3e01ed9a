#pragma once
// Key-value JSON store files in the data folder, one in-memory object per
// file shared by every window. Changes are saved automatically a moment
// after the last one; every write replaces the file atomically. UI thread,
// except the writes of saveInBackground.
// The folder and its files are the user's alone (0700 and 0600): they hold
// transcripts and chats.
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/serial_worker.hpp"
#include "core/result.hpp"

namespace corvane {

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
  // the content: a history of tens of thousands of records takes a few
  // hundred milliseconds to format and write, which would hold up every
  // window and the hotkeys. Writes of one file land in the order asked.
  void saveInBackground(const std::string& path, std::function<void(const Status&)> done);
  Result<nlohmann::json> entries(const std::string& path);
  // Writes every store with unsaved changes, or with a background write not
  // done yet (at exit).
  void flushAll();
  // Empties every open store and drops its unsaved changes; a background
  // write asked for before is skipped, or done by the time this returns, so
  // once the files are removed no old content comes back (the user wipes
  // their data).
  void forgetAll();

  const QString& dataDir() const { return dataDir_; }

  // Store names are the main page's store files, a fixed list.
  static bool isValidName(const std::string& path);

 private:
  // The writes of one file, shared with the writer thread: a write older
  // than the one on disk is skipped.
  struct FileWrites {
    std::mutex mu;
    uint64_t written = 0;
  };
  struct Store {
    nlohmann::json data = nlohmann::json::object();
    std::unique_ptr<QTimer> autosave;
    bool dirty = false;
    // Why the file could not be read at open (every load answers with it).
    std::string loadProblem;
    // Set when the file could be neither read nor moved aside: why saving is refused.
    std::string unwritable;
    // Writes asked for so far (UI thread); each carries its number.
    uint64_t requested = 0;
    std::shared_ptr<FileWrites> writes = std::make_shared<FileWrites>();
  };
  // Alive until the service is destroyed: a background write's answer is
  // posted only to a living service.
  struct Liveness {
    std::mutex mu;
    StoreService* service = nullptr;
  };
  static Status writeFile(const QString& dataDir, const std::string& path, const nlohmann::json& data,
                          FileWrites& writes, uint64_t number);
  void backgroundSaveDone(const std::string& path, const Status& saved);
  Result<Store*> open(const std::string& path);
  void changed(const std::string& path, Store& store);
  void tightenDataFolder();
  Status write(const std::string& path, Store& store);

  QString dataDir_;
  std::map<std::string, Store> stores_;
  std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
  SerialWorker writer_;
};

}  // namespace corvane
