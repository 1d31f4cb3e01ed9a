#include "app/store_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/data_files.hpp"
#include "core/json_text.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvane {
namespace {
constexpr int kAutosaveDelayMs = 100;
constexpr auto kFolderPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The journal is folded into a new snapshot once it is larger than the
// snapshot, and never before it reaches this size.
constexpr uint64_t kJournalFloorBytes = 1 << 20;

using Json = nlohmann::json;

// FNV-1a over the snapshot's bytes: names the snapshot a journal follows.
std::string digestOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string journalHeader(const std::string& digest) { return "{\"after\":\"" + digest + "\"}\n"; }

std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A scanner over JSON text the parser has already accepted: it finds where
// values end without building them, so a file of hundreds of thousands of
// records is split into its records' texts at the cost of reading it.
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

// `i` at an opening quote; the index past its closing quote.
std::size_t pastString(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

// `i` at a value's first character; the index past the value.
std::size_t pastValue(std::string_view t, std::size_t i) {
  if (t[i] == '"') return pastString(t, i);
  if (t[i] == '[' || t[i] == '{') {
    std::size_t depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = pastString(t, i);
        continue;
      }
      if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < t.size() && !isSpace(t[i]) && t[i] != ',' && t[i] != ']' && t[i] != '}') ++i;
  return i;
}

// The value's text without the spaces between its tokens (a file written
// pretty-printed by an older version is half spaces).
std::string minified(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    if (v[i] == '"') {
      const std::size_t end = pastString(v, i);
      out.append(v.substr(i, end - i));
      i = end;
    } else {
      if (!isSpace(v[i])) out.push_back(v[i]);
      ++i;
    }
  }
  return out;
}
StoredValue valueOfText(std::string_view v) {
  StoredValue out;
  if (v.empty() || v.front() != '[') {
    out.text = minified(v);
    return out;
  }
  out.isList = true;
  std::size_t i = skipSpace(v, 1);
  if (i >= v.size() || v[i] == ']') return out;
  for (;;) {
    const std::size_t end = pastValue(v, i);
    out.items.push_back(minified(v.substr(i, end - i)));
    i = skipSpace(v, end);
    if (i >= v.size() || v[i] != ',') break;
    i = skipSpace(v, i + 1);
  }
  return out;
}

// The members of an object the parser has accepted; a key given twice keeps
// its last value, as the parser does.
std::map<std::string, StoredValue> membersOf(std::string_view t) {
  std::map<std::string, StoredValue> out;
  std::size_t i = skipSpace(t, skipSpace(t, 0) + 1);
  if (i >= t.size() || t[i] == '}') return out;
  for (;;) {
    const std::size_t keyEnd = pastString(t, i);
    std::string key = Json::parse(t.substr(i, keyEnd - i)).get<std::string>();
    i = skipSpace(t, skipSpace(t, keyEnd) + 1);
    const std::size_t end = pastValue(t, i);
    out[std::move(key)] = valueOfText(t.substr(i, end - i));
    i = skipSpace(t, end);
    if (i >= t.size() || t[i] != ',') break;
    i = skipSpace(t, i + 1);
  }
  return out;
}

StoredValue valueOf(const Json& value) {
  StoredValue out;
  if (!value.is_array()) {
    out.text = dumped(value);
    return out;
  }
  out.isList = true;
  out.items.reserve(value.size());
  for (const Json& item : value) out.items.push_back(dumped(item));
  return out;
}

std::string textOf(const StoredValue& value) {
  if (!value.isList) return value.text;
  std::size_t size = 2;
  for (const std::string& item : value.items) size += item.size() + 1;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    if (i) out.push_back(',');
    out.append(value.items[i]);
  }
  out.push_back(']');
  return out;
}

std::size_t sizeOf(const StoredValue& value) {
  if (!value.isList) return value.text.size();
  std::size_t size = 2;
  for (const std::string& item : value.items) size += item.size() + 1;
  return size;
}

std::string serialize(const std::map<std::string, StoredValue>& data) {
  std::size_t size = 2;
  for (const auto& [key, value] : data) {
    size += key.size() + 4;
    if (!value.isList) size += value.text.size();
    for (const std::string& item : value.items) size += item.size() + 1;
  }
  std::string out;
  out.reserve(size + 2);
  out.push_back('{');
  for (const auto& [key, value] : data) {
    if (out.size() > 1) out.push_back(',');
    out.append(dumped(Json(key)));
    out.push_back(':');
    out.append(textOf(value));
  }
  out.push_back('}');
  return out;
}

Status applySplice(std::map<std::string, StoredValue>& data, const std::string& key, size_t start,
                   size_t deleteCount, std::vector<std::string> items, size_t length) {
  const auto found = data.find(key);
  if (found == data.end() || !found->second.isList || found->second.items.size() != length)
    return Error{"the list " + key + " is not the one the change was made to"};
  if (start > length || deleteCount > length - start) return Error{"the change lies outside the list"};
  auto& list = found->second.items;
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(start);
  const auto rest = list.erase(at, at + static_cast<std::ptrdiff_t>(deleteCount));
  list.insert(rest, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return okStatus();
}

// One change as a journal line.
std::string changeLine(const char* op, const std::string* key, std::string_view rest = {}) {
  std::string line = std::string("{\"op\":\"") + op + "\"";
  if (key) line += ",\"key\":" + dumped(Json(*key));
  line.append(rest);
  line += "}\n";
  return line;
}

// Applies one journal line; false when it is not a change this store wrote.
Status replayLine(std::map<std::string, StoredValue>& data, std::string_view line) {
  if (!jsonDepthWithin(line)) return Error{"nested too deep"};
  Json change = Json::parse(line, nullptr, false);
  if (change.is_discarded() || !change.is_object() || !change.contains("op") || !change["op"].is_string())
    return Error{"not a change"};
  const std::string op = change["op"];
  if (op == "clear") {
    data.clear();
    return okStatus();
  }
  if (!change.contains("key") || !change["key"].is_string()) return Error{"no key"};
  const std::string key = change["key"];
  if (op == "set" && change.contains("value")) {
    data[key] = valueOf(change["value"]);
    return okStatus();
  }
  if (op == "remove") {
    data.erase(key);
    return okStatus();
  }
  if (op == "splice") {
    const auto count = [&](const char* name) -> std::optional<size_t> {
      if (!change.contains(name) || !change[name].is_number_unsigned()) return std::nullopt;
      return change[name].get<size_t>();
    };
    const auto start = count("start"), deleteCount = count("deleteCount"), length = count("length");
    if (!start || !deleteCount || !length || !change.contains("items") || !change["items"].is_array())
      return Error{"an incomplete splice"};
    return applySplice(data, key, *start, *deleteCount, valueOf(change["items"]).items, *length);
  }
  return Error{"an unknown change"};
}

QString asideName(const QString& file) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
  QString aside = file + ".unreadable-" + stamp;
  for (int n = 2; QFileInfo::exists(aside); ++n)
    aside = file + ".unreadable-" + stamp + "-" + QString::number(n);
  return aside;
}

// Whether the journal at `file` begins by naming the snapshot `digest`.
bool journalNames(const QString& file, const std::string& digest) {
  if (isLink(file)) return false;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return false;
  return in.readLine(256).toStdString() == journalHeader(digest);
}

// Gives the memory of a large load's transient copies back to the system.
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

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
  store.journaled = path == kJournaledStore;
  std::string problem;
  const QString file = QDir(dataDir_).filePath(QString::fromStdString(path));
  QFile in(file);
  std::string digest = digestOf("");
  bool snapshotRead = false;
  if (isLink(file)) {
    // Neither read through nor written over: what it points at is not ours.
    store.unwritable = store.loadProblem =
        "store file " + path + " is a link; it is not read, and changes are not saved this run";
    std::cerr << "Corvane: " << store.loadProblem << "\n";
  } else if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      problem = in.errorString().toStdString();
    } else {
      QByteArray bytes = in.readAll();
      in.close();
      const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      digest = digestOf(text);
      // A snapshot its journal names is one this store wrote, byte for byte:
      // it needs no second look (hundreds of megabytes take a while).
      const bool ours = store.journaled && journalNames(file + kJournalSuffix, digest);
      // Checked before parsing: a deeply nested value would overflow the
      // stack in the recursive copy or dump of the parsed value.
      if (!ours && !jsonDepthWithin(text)) {
        problem = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      } else if (!ours && !Json::accept(text)) {
        problem = "not valid JSON";
      } else if (const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
                 skipSpace(body, 0) >= body.size() || body[skipSpace(body, 0)] != '{') {
        problem = "not a JSON object";
      } else {
        // (A byte order mark, as an editor may write, is read past like the parser does.)
        store.data = membersOf(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
        snapshotRead = true;
        store.snapshotBytes = static_cast<uint64_t>(bytes.size());
        // An older version's pretty-printed file is rewritten compact at
        // the first save.
        store.needSnapshot = store.journaled && !(text.starts_with("{\"") || text == "{}");
      }
      bytes.clear();
    }
  } else {
    store.needSnapshot = store.journaled;
  }
  std::string failure;
  if (!problem.empty()) {
    // Keep the unreadable file for the user under a name nothing else uses.
    const QString aside = asideName(file);
    const bool moved = QFile::rename(file, aside);
    failure = "store file " + path + " could not be read (" + problem + "); " +
              (moved ? "moved it to " + QFileInfo(aside).fileName().toStdString()
                     : std::string("could not move it aside, so changes are not saved this run"));
    if (!moved) store.unwritable = failure;
    store.loadProblem = failure;
    store.needSnapshot = store.journaled;
    digest = digestOf("");
    std::cerr << "Corvane: " << failure << "\n";
  }
  if (store.journaled && store.unwritable.empty()) {
    store.writes->snapshotDigest = digest;
    readJournal(file + kJournalSuffix, store, snapshotRead ? digest : std::string());
  }
  releaseFreedMemory();
  auto [it, inserted] = stores_.emplace(path, std::move(store));
  it->second.autosave = std::make_unique<QTimer>();
  it->second.autosave->setSingleShot(true);
  it->second.autosave->setInterval(kAutosaveDelayMs);
  const std::string name = path;
  // A failed write leaves the store dirty: the page's next save reports it.
  connect(it->second.autosave.get(), &QTimer::timeout, this, [this, name] {
    if (auto s = stores_.find(name); s != stores_.end() && s->second.dirty)
      saveInBackground(name, [](const Status&) {});
  });
  return &it->second;
}

// Replays the journal beside the snapshot just read (`digest` empty when
// there was none to read). A journal that follows another snapshot was
// folded into this one before it replaced it, and goes; one that follows a
// snapshot that could not be read is kept aside with it. A line that cannot
// be applied ends the replay there: the journal is moved aside and the load
// says so.
void StoreService::readJournal(const QString& file, Store& store, const std::string& digest) {
  const std::string name = QFileInfo(file).fileName().toStdString();
  if (isLink(file)) {
    store.unwritable = store.loadProblem =
        "store file " + name + " is a link; it is not read, and changes are not saved this run";
    std::cerr << "Corvane: " << store.loadProblem << "\n";
    return;
  }
  QFile in(file);
  if (!in.exists()) return;
  QByteArray bytes;
  if (in.open(QIODevice::ReadOnly)) {
    bytes = in.readAll();
    in.close();
  }
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const std::size_t headerEnd = text.find('\n');
  const Json header =
      headerEnd == std::string_view::npos ? Json() : Json::parse(text.substr(0, headerEnd), nullptr, false);
  const bool follows = !digest.empty() && header.is_object() && header.value("after", "") == digest;
  if (!follows) {
    if (digest.empty())
      QFile::rename(file, asideName(file));
    else
      QFile::remove(file);
    store.needSnapshot = true;
    return;
  }
  std::size_t at = headerEnd + 1;
  std::size_t applied = 0;
  std::string bad;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // A last line without its end was cut short by a kill while it was
    // written, before its save was answered: dropped.
    if (end == std::string_view::npos) {
      store.needSnapshot = true;
      break;
    }
    if (auto done = replayLine(store.data, text.substr(at, end - at)); !done) {
      bad = done.error();
      break;
    }
    ++applied;
    at = end + 1;
  }
  store.journalBytes = static_cast<uint64_t>(text.size());
  if (bad.empty()) return;
  const QString aside = asideName(file);
  const bool moved = QFile::rename(file, aside);
  store.loadProblem = "store file " + name + " could not be read past change " + std::to_string(applied + 1) +
                      " (" + bad + "); " +
                      (moved ? "moved it to " + QFileInfo(aside).fileName().toStdString()
                             : std::string("could not move it aside, so changes are not saved this run"));
  if (!moved) store.unwritable = store.loadProblem;
  store.needSnapshot = true;
  std::cerr << "Corvane: " << store.loadProblem << "\n";
}

Status StoreService::load(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  if (!store.value()->loadProblem.empty()) return Error{store.value()->loadProblem};
  return okStatus();
}

Result<nlohmann::json> StoreService::get(const std::string& path, const std::string& key) {
  auto text = getText(path, key);
  if (!text) return Error{text.error()};
  return Json::parse(text.value());
}

Result<std::string> StoreService::getText(const std::string& path, const std::string& key) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const auto& data = store.value()->data;
  auto it = data.find(key);
  return it == data.end() ? std::string("null") : textOf(it->second);
}

Result<std::string> StoreService::getText(const std::string& path, const std::string& key, size_t start,
                                          size_t count) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const auto& data = store.value()->data;
  auto it = data.find(key);
  if (it == data.end()) return std::string("null");
  if (!it->second.isList) return it->second.text;
  const auto& items = it->second.items;
  StoredValue slice;
  slice.isList = true;
  const size_t from = std::min(start, items.size());
  const size_t to = from + std::min(count, items.size() - from);
  slice.items.assign(items.begin() + static_cast<std::ptrdiff_t>(from),
                     items.begin() + static_cast<std::ptrdiff_t>(to));
  return textOf(slice);
}

Status StoreService::set(const std::string& path, const std::string& key, nlohmann::json value) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  Value stored = valueOf(value);
  value = nullptr;
  std::string line = store.value()->journaled ? changeLine("set", &key, ",\"value\":" + textOf(stored)) : "";
  auto& data = store.value()->data;
  const auto found = data.find(key);
  const bool drops = found != data.end() &&
                     (!found->second.isList || !stored.isList || sizeOf(stored) < sizeOf(found->second));
  data[key] = std::move(stored);
  changed(*store.value(), std::move(line), drops);
  return okStatus();
}

Status StoreService::splice(const std::string& path, const std::string& key, size_t start, size_t deleteCount,
                            nlohmann::json items, size_t length) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  if (!items.is_array()) return Error{"items must be a list"};
  Value added = valueOf(items);
  std::string line;
  if (store.value()->journaled)
    line =
        changeLine("splice", &key,
                   ",\"start\":" + std::to_string(start) + ",\"deleteCount\":" + std::to_string(deleteCount) +
                       ",\"length\":" + std::to_string(length) + ",\"items\":" + textOf(added));
  std::size_t removed = 0;
  if (auto list = store.value()->data.find(key); list != store.value()->data.end() && list->second.isList &&
                                                 start <= list->second.items.size() &&
                                                 deleteCount <= list->second.items.size() - start)
    for (std::size_t i = start; i < start + deleteCount; ++i) removed += list->second.items[i].size();
  const bool drops = removed > sizeOf(added) - 2;
  if (Status done = applySplice(store.value()->data, key, start, deleteCount, std::move(added.items), length);
      !done)
    return done;
  changed(*store.value(), std::move(line), drops);
  return okStatus();
}

Result<bool> StoreService::remove(const std::string& path, const std::string& key) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const bool existed = store.value()->data.erase(key) > 0;
  if (existed) changed(*store.value(), store.value()->journaled ? changeLine("remove", &key) : "", true);
  return existed;
}

Status StoreService::clear(const std::string& path) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  store.value()->data.clear();
  changed(*store.value(), store.value()->journaled ? changeLine("clear", nullptr) : "", true);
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
  Json out = Json::object();
  for (const auto& [key, value] : store.value()->data) out[key] = Json::parse(textOf(value));
  return out;
}

StoreService::WriteJob StoreService::takeWrite(Store& store) {
  if (!store.journaled) return WriteJob{.journaled = false, .whole = true, .text = serialize(store.data)};
  const uint64_t bound = std::max(kJournalFloorBytes, store.snapshotBytes);
  if (store.needSnapshot || store.journalBytes + store.pending.size() > bound) {
    WriteJob job{.journaled = true, .whole = true, .text = serialize(store.data)};
    store.pending.clear();
    store.needSnapshot = false;
    store.snapshotBytes = job.text.size();
    store.journalBytes = journalHeader(digestOf("")).size();
    return job;
  }
  store.journalBytes += store.pending.size();
  WriteJob job{.journaled = true, .whole = false, .text = std::move(store.pending)};
  store.pending.clear();
  return job;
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
  auto job = std::make_shared<WriteJob>(takeWrite(s));
  writer_.post([liveness = liveness_, dir = dataDir_, path, job = std::move(job), writes = s.writes, number,
                done = std::move(done)]() mutable {
    const Status saved = writeFile(dir, path, *job, *writes, number);
    job.reset();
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

// A failed write leaves the store unsaved, for the next save or the exit;
// changes whose journal lines did not land are written with a whole snapshot.
void StoreService::backgroundSaveDone(const std::string& path, const Status& saved) {
  if (saved) return;
  if (auto s = stores_.find(path); s != stores_.end()) {
    s->second.dirty = true;
    s->second.needSnapshot = s->second.journaled;
  }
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
    store.data.clear();
    store.dirty = false;
    store.autosave->stop();
    store.loadProblem.clear();
    store.unwritable.clear();
    store.pending.clear();
    store.needSnapshot = store.journaled;
    store.snapshotBytes = store.journalBytes = 0;
    // Counts as written: older writes still queued skip themselves, and the
    // one running (holding the lock) ends before this goes on.
    std::lock_guard lock(store.writes->mu);
    store.writes->written = ++store.requested;
    store.writes->snapshotDigest = digestOf("");
  }
}

// A change that drops stored text (a value that is not a list replaced or
// removed, records deleted from a list: an API key moved out of the
// settings into the vault, a cleared history) is written with a fresh
// snapshot, so what the user changed or removed does not stay on disk in
// the older one. Adding records, the change of every dictation, is appended.
void StoreService::changed(Store& store, std::string line, bool drops) {
  store.dirty = true;
  if (drops) store.needSnapshot = store.journaled;
  store.pending.append(line);
  store.autosave->start();
}

Status StoreService::write(const std::string& path, Store& store) {
  if (!store.unwritable.empty()) return Error{store.unwritable};
  {
    // Journal lines still on their way would land after this write: a
    // whole snapshot holds them, and they skip themselves.
    std::lock_guard lock(store.writes->mu);
    if (store.writes->written < store.requested) store.needSnapshot = store.journaled;
  }
  const WriteJob job = takeWrite(store);
  const Status written = writeFile(dataDir_, path, job, *store.writes, ++store.requested);
  if (!written) {
    store.needSnapshot = store.journaled;
    return written;
  }
  store.dirty = false;
  store.autosave->stop();
  return okStatus();
}

// Any thread; one write of a file at a time.
Status StoreService::writeFile(const QString& dataDir, const std::string& path, const WriteJob& job,
                               FileWrites& writes, uint64_t number) {
  std::lock_guard lock(writes.mu);
  if (number <= writes.written) return okStatus();  // newer content is on disk already
  if (!QDir(dataDir).exists()) {
    const QFileInfo folder(dataDir);
    if (!QDir().mkpath(folder.absolutePath()) || !QDir().mkdir(dataDir, kFolderPermissions))
      return Error{"cannot create the data folder " + dataDir.toStdString()};
  }
  const QString file = QDir(dataDir).filePath(QString::fromStdString(path));
  if (job.whole) {
    // A reader (or a crash) sees the old or the new content, never a mix; a
    // link put in the file's place is refused, not written through.
    if (auto written = replaceFile(file, {job.text}, kFilePermissions); !written) return written;
    if (job.journaled) {
      // Until the fresh journal replaces the old one, the old one names the
      // snapshot before this one and is ignored at open: this snapshot
      // holds all of it.
      writes.journalBroken = true;
      writes.snapshotDigest = digestOf(job.text);
      if (auto started =
              replaceFile(file + kJournalSuffix, {journalHeader(writes.snapshotDigest)}, kFilePermissions);
          !started)
        return started;
      writes.journalBroken = false;
    }
  } else if (!job.text.empty()) {
    if (auto appended = appendJournal(file + kJournalSuffix, job.text, writes); !appended) return appended;
  }
  writes.written = number;
  return okStatus();
}

// Appends to the journal and syncs it to disk (writer thread, under the
// file's lock). A journal that is missing is started afresh after the
// snapshot on disk; a link in its place is refused, never followed. A
// failed append is cut off again and marks the journal broken.
Status StoreService::appendJournal(const QString& file, const std::string& lines, FileWrites& writes) {
  const std::string name = QFileInfo(file).fileName().toStdString();
  if (writes.journalBroken) return Error{"cannot write " + name + ": an earlier write of it failed"};
  const QByteArray path = QFile::encodeName(file);
  std::string text = lines;
  int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    text = journalHeader(writes.snapshotDigest) + lines;
  }
  if (fd < 0) return Error{"cannot write " + name + ": " + std::strerror(errno)};
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  std::size_t done = 0;
  while (sized && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = sized && done == text.size() && ::fdatasync(fd) == 0;
  const std::string why = std::strerror(errno);
  if (!ok) {
    // The lines asked for next expect this change before them: none is
    // appended until a new snapshot holds it.
    if (sized) (void)::ftruncate(fd, before.st_size);
    writes.journalBroken = true;
  }
  ::close(fd);
  if (!ok) return Error{"cannot write " + name + ": " + (sized ? why : std::string("not a file"))};
  return okStatus();
}

}  // namespace corvane
