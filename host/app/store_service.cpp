#include "app/store_service.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvane {
namespace {
constexpr int kAutosaveDelayMs = 100;
}

StoreService::StoreService(QString dataDir, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)) {}

StoreService::~StoreService() { flushAll(); }

bool StoreService::isValidName(const std::string& path) {
  if (path.empty() || path.size() > 128 || path[0] == '.') return false;
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<StoreService::Store*> StoreService::open(const std::string& path, std::string* loadError) {
  if (!isValidName(path)) return Error{"invalid store name: " + path};
  if (auto it = stores_.find(path); it != stores_.end()) return &it->second;

  Store store;
  const QString file = QDir(dataDir_).filePath(QString::fromStdString(path));
  QFile in(file);
  if (in.exists()) {
    std::string problem;
    if (!in.open(QIODevice::ReadOnly)) {
      problem = in.errorString().toStdString();
    } else {
      const QByteArray bytes = in.readAll();
      in.close();
      auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (parsed.is_discarded())
        problem = "not valid JSON";
      else if (!parsed.is_object())
        problem = "not a JSON object";
      else
        store.data = std::move(parsed);
    }
    if (!problem.empty()) {
      // Keep the unreadable file for the user under a name nothing else uses.
      const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
      QString aside = file + ".unreadable-" + stamp;
      for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = file + ".unreadable-" + stamp + "-" + QString::number(n);
      const bool moved = QFile::rename(file, aside);
      if (loadError) {
        *loadError = "store file " + path + " could not be read (" + problem + "); " +
                     (moved ? "moved it to " + QFileInfo(aside).fileName().toStdString()
                            : std::string("could not move it aside"));
      }
      if (!moved) return Error{*loadError};
    }
  }
  auto [it, inserted] = stores_.emplace(path, std::move(store));
  it->second.autosave = std::make_unique<QTimer>();
  it->second.autosave->setSingleShot(true);
  it->second.autosave->setInterval(kAutosaveDelayMs);
  const std::string name = path;
  connect(it->second.autosave.get(), &QTimer::timeout, this, [this, name] {
    if (auto s = stores_.find(name); s != stores_.end() && s->second.dirty) write(name, s->second);
  });
  return &it->second;
}

Status StoreService::load(const std::string& path) {
  std::string loadError;
  auto store = open(path, &loadError);
  if (!store) return Error{store.error()};
  if (!loadError.empty()) return Error{loadError};
  return okStatus();
}

Result<nlohmann::json> StoreService::get(const std::string& path, const std::string& key) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  const auto& data = store.value()->data;
  auto it = data.find(key);
  return it == data.end() ? nlohmann::json(nullptr) : *it;
}

Status StoreService::set(const std::string& path, const std::string& key, nlohmann::json value) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  store.value()->data[key] = std::move(value);
  changed(path, *store.value());
  return okStatus();
}

Result<bool> StoreService::remove(const std::string& path, const std::string& key) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  const bool existed = store.value()->data.erase(key) > 0;
  if (existed) changed(path, *store.value());
  return existed;
}

Status StoreService::clear(const std::string& path) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  store.value()->data = nlohmann::json::object();
  changed(path, *store.value());
  return okStatus();
}

Status StoreService::save(const std::string& path) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  return write(path, *store.value());
}

Result<nlohmann::json> StoreService::entries(const std::string& path) {
  auto store = open(path, nullptr);
  if (!store) return Error{store.error()};
  return store.value()->data;
}

void StoreService::flushAll() {
  for (auto& [path, store] : stores_)
    if (store.dirty) write(path, store);
}

void StoreService::changed(const std::string&, Store& store) {
  store.dirty = true;
  store.autosave->start();
}

Status StoreService::write(const std::string& path, Store& store) {
  if (!QDir().mkpath(dataDir_)) return Error{"cannot create the data folder " + dataDir_.toStdString()};
  // QSaveFile writes a temporary file in the same folder, syncs it and
  // renames it over the old one: a reader (or a crash) sees the old or the
  // new content, never a mix.
  QSaveFile out(QDir(dataDir_).filePath(QString::fromStdString(path)));
  if (!out.open(QIODevice::WriteOnly))
    return Error{"cannot write " + path + ": " + out.errorString().toStdString()};
  const std::string text = store.data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  out.write(text.data(), static_cast<qint64>(text.size()));
  if (!out.commit()) return Error{"cannot write " + path + ": " + out.errorString().toStdString()};
  store.dirty = false;
  store.autosave->stop();
  return okStatus();
}

}  // namespace corvane
