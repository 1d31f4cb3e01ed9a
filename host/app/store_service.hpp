#pragma once
// Key-value JSON store files in the data folder, one in-memory object per
// file shared by every window. Changes are saved automatically a moment
// after the last one; every write replaces the file atomically. UI thread.
// The folder and its files are the user's alone (0700 and 0600): they hold
// transcripts and chats.
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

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
  // file that cannot even be moved aside leaves the store empty and
  // unwritable for this run, so nothing is written over it.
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
  Result<nlohmann::json> entries(const std::string& path);
  // Writes every store with unsaved changes (at exit).
  void flushAll();

  const QString& dataDir() const { return dataDir_; }

  // Store names are plain file names inside the data folder.
  static bool isValidName(const std::string& path);

 private:
  struct Store {
    nlohmann::json data = nlohmann::json::object();
    std::unique_ptr<QTimer> autosave;
    bool dirty = false;
    // Why the file could not be read at open (every load answers with it).
    std::string loadProblem;
    // Set when the file could be neither read nor moved aside: why saving is refused.
    std::string unwritable;
  };
  Result<Store*> open(const std::string& path);
  void changed(const std::string& path, Store& store);
  void tightenDataFolder();
  Status write(const std::string& path, Store& store);

  QString dataDir_;
  std::map<std::string, Store> stores_;
};

}  // namespace corvane
