#include "app/store_service.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <iostream>

#include "app/data_files.hpp"
#include "core/json_text.hpp"

namespace corvane {
namespace {
constexpr int kAutosaveDelayMs = 100;
constexpr auto kFolderPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

StoreService::StoreService(QString dataDir, QObject* parent) : QObject(parent), dataDir_(std::move(dataDir)) {
  liveness_->service = this;
  tightenDataFolder();
}

// Earlier versions created the folder and files readable by everyone.
void StoreService::tightenDataFolder() {
  QDir dir(dataDir_);
  if (!dir.exists()) return;
  QFile::setPermissions(dataDir_, kFolderPermissions);
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
    QFile::setPermissions(f.absoluteFilePath(), kFilePermissions);
}

StoreService::~StoreService() {
  flushAll();
  std::lock_guard lock(liveness_->mu);
  liveness_->service = nullptr;
}

bool StoreService::isValidName(const std::string& path) {
  // The files the main page keeps: its data, the OpenRouter catalog cache
  // and the providers' model lists. Any other name (the failed-clips
  // folder, a file of the user's) is out of a page's reach.
  static constexpr std::array<std::string_view, 3> kStoreFiles = {
      "corvane-data.json", "openrouter-catalog.json", "provider-models.json"};
  return std::find(kStoreFiles.begin(), kStoreFiles.end(), path) != kStoreFiles.end();
}

Result<StoreService::Store*> StoreService::open(const std::string& path) {
  if (!isValidName(path)) return Error{"invalid store name: " + path};
  if (auto it = stores_.find(path); it != stores_.end()) return &it->second;

  Store store;
  std::string problem;
  const QString file = QDir(dataDir_).filePath(QString::fromStdString(path));
  QFile in(file);
  if (isLink(file)) {
    // Neither read through nor written over: what it points at is not ours.
    store.unwritable = store.loadProblem =
        "store file " + path + " is a link; it is not read, and changes are not saved this run";
    std::cerr << "Corvane: " << store.loadProblem << "\n";
  } else if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      problem = in.errorString().toStdString();
    } else {
      const QByteArray bytes = in.readAll();
      in.close();
      // Checked before parsing: a deeply nested value would overflow the
      // stack in the recursive copy or dump of the parsed value.
      if (!jsonDepthWithin(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        problem = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      } else {
        auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_discarded())
          problem = "not valid JSON";
        else if (!parsed.is_object())
          problem = "not a JSON object";
        else
          store.data = std::move(parsed);
      }
    }
  }
  std::string failure;
  if (!problem.empty()) {
    // Keep the unreadable file for the user under a name nothing else uses.
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
    QString aside = file + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
      aside = file + ".unreadable-" + stamp + "-" + QString::number(n);
    const bool moved = QFile::rename(file, aside);
    failure = "store file " + path + " could not be read (" + problem + "); " +
              (moved ? "moved it to " + QFileInfo(aside).fileName().toStdString()
                     : std::string("could not move it aside, so changes are not saved this run"));
    if (!moved) store.unwritable = failure;
    store.loadProblem = failure;
    std::cerr << "Corvane: " << failure << "\n";
  }
  auto [it, inserted] = stores_.emplace(path, std::move(store));
  it->second.autosave = std::make_unique<QTimer>();
  it->second.autosave->setSingleShot(true);
  it->second.autosave->setInterval(kAutosaveDelayMs);
  const std::string name = path;
  // A failed write leaves the store dirty: the page's next save reports it.
  connect(it->second.autosave.get(), &QTimer::timeout, this, [this, name] {
    if (auto s = stores_.find(name); s != stores_.end() && s->second.dirty) (void)write(name, s->second);
  });
  return &it->second;
}

Status StoreService::load(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  if (!store.value()->loadProblem.empty()) return Error{store.value()->loadProblem};
  return okStatus();
}

Result<nlohmann::json> StoreService::get(const std::string& path, const std::string& key) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const auto& data = store.value()->data;
  auto it = data.find(key);
  return it == data.end() ? nlohmann::json(nullptr) : *it;
}

Status StoreService::set(const std::string& path, const std::string& key, nlohmann::json value) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  store.value()->data[key] = std::move(value);
  changed(path, *store.value());
  return okStatus();
}

Status StoreService::splice(const std::string& path, const std::string& key, size_t start, size_t deleteCount,
                            nlohmann::json items, size_t length) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  nlohmann::json& data = store.value()->data;
  const auto found = data.find(key);
  if (found == data.end() || !found->is_array() || found->size() != length)
    return Error{"the list " + key + " is not the one the change was made to"};
  if (!items.is_array()) return Error{"items must be a list"};
  if (start > length || deleteCount > length - start) return Error{"the change lies outside the list"};
  auto& list = found->get_ref<nlohmann::json::array_t&>();
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(start);
  const auto rest = list.erase(at, at + static_cast<std::ptrdiff_t>(deleteCount));
  list.insert(rest, std::make_move_iterator(items.get_ref<nlohmann::json::array_t&>().begin()),
              std::make_move_iterator(items.get_ref<nlohmann::json::array_t&>().end()));
  changed(path, *store.value());
  return okStatus();
}

Result<bool> StoreService::remove(const std::string& path, const std::string& key) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const bool existed = store.value()->data.erase(key) > 0;
  if (existed) changed(path, *store.value());
  return existed;
}

Status StoreService::clear(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  store.value()->data = nlohmann::json::object();
  changed(path, *store.value());
  return okStatus();
}

Status StoreService::save(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  return write(path, *store.value());
}

Result<nlohmann::json> StoreService::entries(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  return store.value()->data;
}

void StoreService::saveInBackground(const std::string& path, std::function<void(const Status&)> done) {
  const auto answer = [this, &done](const Status& outcome) {
    // Never before the caller has returned: the answer comes from the event loop.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
  };
  auto store = open(path);
  if (!store) return answer(Error{store.error()});
  Store& s = *store.value();
  if (!s.unwritable.empty()) return answer(Error{s.unwritable});
  const uint64_t number = ++s.requested;
  s.dirty = false;
  s.autosave->stop();
  auto content = std::make_shared<const nlohmann::json>(s.data);
  writer_.post([liveness = liveness_, dir = dataDir_, path, content = std::move(content), writes = s.writes,
                number, done = std::move(done)]() mutable {
    const Status saved = writeFile(dir, path, *content, *writes, number);
    content.reset();
    std::lock_guard lock(liveness->mu);
    if (!liveness->service) return;
    QMetaObject::invokeMethod(
        liveness->service,
        [service = liveness->service, path, saved, done = std::move(done)] {
          service->backgroundSaveDone(path, saved);
          done(saved);
        },
        Qt::QueuedConnection);
  });
}

// A failed write leaves the store unsaved, for the next save or the exit.
void StoreService::backgroundSaveDone(const std::string& path, const Status& saved) {
  if (saved) return;
  if (auto s = stores_.find(path); s != stores_.end()) s->second.dirty = true;
}

void StoreService::flushAll() {
  for (auto& [path, store] : stores_) {
    bool behind = false;
    {
      std::lock_guard lock(store.writes->mu);
      behind = store.writes->written < store.requested;
    }
    // At exit there is no one left to tell of a failed write.
    if (store.dirty || behind) (void)write(path, store);
  }
}

void StoreService::forgetAll() {
  for (auto& [path, store] : stores_) {
    store.data = nlohmann::json::object();
    store.dirty = false;
    store.autosave->stop();
    store.loadProblem.clear();
    store.unwritable.clear();
    // Counts as written: older writes still queued skip themselves, and the
    // one running (holding the lock) ends before this goes on.
    std::lock_guard lock(store.writes->mu);
    store.writes->written = ++store.requested;
  }
}

void StoreService::changed(const std::string&, Store& store) {
  store.dirty = true;
  store.autosave->start();
}

Status StoreService::write(const std::string& path, Store& store) {
  if (!store.unwritable.empty()) return Error{store.unwritable};
  const Status written = writeFile(dataDir_, path, store.data, *store.writes, ++store.requested);
  if (!written) return written;
  store.dirty = false;
  store.autosave->stop();
  return okStatus();
}

// Any thread; one write of a file at a time.
Status StoreService::writeFile(const QString& dataDir, const std::string& path, const nlohmann::json& data,
                               FileWrites& writes, uint64_t number) {
  std::lock_guard lock(writes.mu);
  if (number <= writes.written) return okStatus();  // newer content is on disk already
  if (!QDir(dataDir).exists()) {
    const QFileInfo folder(dataDir);
    if (!QDir().mkpath(folder.absolutePath()) || !QDir().mkdir(dataDir, kFolderPermissions))
      return Error{"cannot create the data folder " + dataDir.toStdString()};
  }
  // A reader (or a crash) sees the old or the new content, never a mix; a
  // link put in the file's place is refused, not written through.
  const std::string text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written =
          replaceFile(QDir(dataDir).filePath(QString::fromStdString(path)), {text}, kFilePermissions);
      !written)
    return written;
  writes.written = number;
  return okStatus();
}

}  // namespace corvane
