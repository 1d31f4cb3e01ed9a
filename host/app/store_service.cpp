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
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "app/data_files.hpp"
#include "core/json_text.hpp"
#include "core/log_line.hpp"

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
// Read answers adding up to this much (a page loading a history a stretch
// at a time) have the freed memory given back once the reads pause.
constexpr std::size_t kLargeReadBytes = 1 << 20;
constexpr int kTrimLaterMs = 1000;

using Json = nlohmann::json;

// FNV-1a over the snapshot's bytes, taken piece by piece: names the
// snapshot a journal follows.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      h_ ^= static_cast<unsigned char>(c);
      h_ *= 1099511628211ull;
    }
  }
  std::string hex() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h_));
    return hex;
  }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

std::string digestOf(std::string_view bytes) {
  Digest d;
  d.add(bytes);
  return d.hex();
}

std::string journalHeader(const std::string& digest) { return "{\"after\":\"" + digest + "\"}\n"; }

std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// How much of a snapshot is read or written at a time.
constexpr std::size_t kChunkBytes = 1 << 20;

}  // namespace

// Any thread: reads are positioned (pread), so the writer thread copying
// ranges into a new snapshot and the UI thread answering a page share it.
struct SnapshotFile {
  int fd = -1;
  std::string name;
  // What the file was when its ranges were taken; a store file is only ever
  // replaced whole, so any other size or time means an outside change.
  off_t size = 0;
  struct timespec mtime {};

  ~SnapshotFile() {
    if (fd >= 0) ::close(fd);
  }

  // The file at `path` opened for reading, or null (with errno).
  static std::shared_ptr<SnapshotFile> open(const QString& path) {
    auto file = std::make_shared<SnapshotFile>();
    file->name = QFileInfo(path).fileName().toStdString();
    file->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return nullptr;
    }
    file->size = st.st_size;
    file->mtime = st.st_mtim;
    return file;
  }

  Status changedUnderUs() const {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != size || st.st_mtim.tv_sec != mtime.tv_sec ||
        st.st_mtim.tv_nsec != mtime.tv_nsec)
      return Error{"the store file " + name +
                   " changed on disk since it was read; restart Corvane to read it again"};
    return okStatus();
  }

  Status read(uint64_t offset, uint64_t length, char* into) const {
    uint64_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error{"cannot read the store file " + name + ": " + std::strerror(errno)};
      if (n == 0) return Error{"the store file " + name + " is shorter than when it was read"};
      done += static_cast<uint64_t>(n);
    }
    return okStatus();
  }
};

namespace {

// The items from `i` on that lie one after the other in the snapshot (one
// comma between each, as a compact snapshot writes them): the index past
// the last, so that they are read with one call.
std::size_t runEnd(const std::vector<StoredItem>& items, std::size_t i, std::size_t to) {
  std::size_t j = i + 1;
  while (j < to && !items[j].text && items[j].offset == items[j - 1].offset + items[j - 1].length + 1) ++j;
  return j;
}

// The text of items [from, to) of a list with a comma between each, ranges
// read from `file`, after `out`.
Status appendItems(std::string& out, const SnapshotFile* file, const std::vector<StoredItem>& items,
                   std::size_t from, std::size_t to) {
  bool checked = false;
  for (std::size_t i = from; i < to;) {
    if (i > from) out.push_back(',');
    const StoredItem& item = items[i];
    if (item.text) {
      out.append(*item.text);
      ++i;
      continue;
    }
    if (!file) return Error{"a record of the store is missing its file"};
    if (!checked) {
      if (Status same = file->changedUnderUs(); !same) return same;
      checked = true;
    }
    const std::size_t j = runEnd(items, i, to);
    const uint64_t bytes = items[j - 1].offset + items[j - 1].length - item.offset;
    const std::size_t at = out.size();
    out.resize(at + bytes);
    if (Status read = file->read(item.offset, bytes, out.data() + at); !read) return read;
    i = j;
  }
  return okStatus();
}

std::size_t sizeOf(const std::vector<StoredItem>& items, std::size_t from, std::size_t to) {
  std::size_t size = 2;
  for (std::size_t i = from; i < to; ++i) size += items[i].length + 1;
  return size;
}

std::size_t sizeOf(const StoredValue& value) {
  return value.isList ? sizeOf(value.items, 0, value.items.size()) : value.text.size();
}

// The JSON text of items [from, to) of a list; all of any other value.
Result<std::string> textOf(const StoredValue& value, const SnapshotFile* file, std::size_t from = 0,
                           std::size_t to = SIZE_MAX) {
  if (!value.isList) return value.text;
  to = std::min(to, value.items.size());
  from = std::min(from, to);
  std::string out;
  out.reserve(sizeOf(value.items, from, to));
  out.push_back('[');
  if (Status read = appendItems(out, file, value.items, from, to); !read) return Error{read.error()};
  out.push_back(']');
  return out;
}

// Of a value made from a page's JSON: every item in memory.
std::string memoryTextOf(const StoredValue& value) { return textOf(value, nullptr).value(); }

// The capacity a list of `size` items is given: a little more, as a
// history of hundreds of thousands of records grows by one at a time.
std::size_t roomFor(std::size_t size) { return size + size / 16 + 16; }

StoredItem memoryItem(std::string text, uint64_t& serial) {
  StoredItem item;
  item.length = text.size();
  item.text = std::make_shared<const std::string>(std::move(text));
  item.serial = ++serial;
  return item;
}

// A scanner over JSON text the parser has already accepted: it finds where
// values end without building them, so a file of hundreds of thousands of
// records is split into its records at the cost of reading it.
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

// `i` at a value's first character; the index past the value. `spaced` is
// set when there are spaces between its tokens.
std::size_t pastValue(std::string_view t, std::size_t i, bool& spaced) {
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
      } else if (isSpace(c)) {
        spaced = true;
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

// The value whose text is `t` from `at` to `end`, `base` being where `t`
// starts in the snapshot: a list's items that are compact already become
// ranges of the file, others minified copies.
StoredValue valueOfText(std::string_view t, std::size_t at, std::size_t end, uint64_t base,
                        uint64_t& serial) {
  StoredValue out;
  const std::string_view v = t.substr(at, end - at);
  if (v.empty() || v.front() != '[') {
    out.text = minified(v);
    return out;
  }
  out.isList = true;
  std::size_t i = skipSpace(t, at + 1);
  if (i >= end || t[i] == ']') return out;
  for (;;) {
    bool spaced = false;
    const std::size_t past = pastValue(t, i, spaced);
    if (spaced) {
      out.items.push_back(memoryItem(minified(t.substr(i, past - i)), serial));
    } else {
      StoredItem item;
      item.offset = base + i;
      item.length = past - i;
      item.serial = ++serial;
      out.items.push_back(std::move(item));
    }
    i = skipSpace(t, past);
    if (i >= end || t[i] != ',') break;
    i = skipSpace(t, i + 1);
  }
  // The first records added then do not move the whole list (during a
  // dictation), and no room for as many again is held.
  std::vector<StoredItem> fitted;
  fitted.reserve(roomFor(out.items.size()));
  std::move(out.items.begin(), out.items.end(), std::back_inserter(fitted));
  out.items = std::move(fitted);
  return out;
}

// The members of an object the parser has accepted; a key given twice keeps
// its last value, as the parser does.
std::map<std::string, StoredValue> membersOf(std::string_view t, uint64_t base, uint64_t& serial) {
  std::map<std::string, StoredValue> out;
  std::size_t i = skipSpace(t, skipSpace(t, 0) + 1);
  if (i >= t.size() || t[i] == '}') return out;
  for (;;) {
    const std::size_t keyEnd = pastString(t, i);
    std::string key = Json::parse(t.substr(i, keyEnd - i)).get<std::string>();
    i = skipSpace(t, skipSpace(t, keyEnd) + 1);
    bool spaced = false;
    const std::size_t end = pastValue(t, i, spaced);
    out[std::move(key)] = valueOfText(t, i, end, base, serial);
    i = skipSpace(t, end);
    if (i >= t.size() || t[i] != ',') break;
    i = skipSpace(t, i + 1);
  }
  return out;
}

StoredValue valueOf(const Json& value, uint64_t& serial) {
  StoredValue out;
  if (!value.is_array()) {
    out.text = dumped(value);
    return out;
  }
  out.isList = true;
  out.items.reserve(value.size());
  for (const Json& item : value) out.items.push_back(memoryItem(dumped(item), serial));
  return out;
}

// The size of the snapshot of `data`, as writeSnapshot lays it out.
uint64_t snapshotSize(const std::map<std::string, StoredValue>& data) {
  uint64_t size = 2;
  for (const auto& [key, value] : data) size += dumped(Json(key)).size() + 2 + sizeOf(value);
  return size - (data.empty() ? 0 : 1);
}

// Buffers a snapshot's bytes for the sink, and counts and digests them.
class SnapshotOut {
 public:
  explicit SnapshotOut(const PieceSink& sink) : sink_(sink) { buffer_.reserve(kChunkBytes + 4096); }

  uint64_t position() const { return flushed_ + buffer_.size(); }

  bool append(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() < kChunkBytes || flush();
  }

  // Copies `length` bytes of `file` from `offset` on.
  Status copy(const SnapshotFile& file, uint64_t offset, uint64_t length) {
    while (length > 0) {
      const std::size_t n = std::min<uint64_t>(length, kChunkBytes);
      const std::size_t at = buffer_.size();
      buffer_.resize(at + n);
      if (Status read = file.read(offset, n, buffer_.data() + at); !read) return read;
      offset += n;
      length -= n;
      if (buffer_.size() >= kChunkBytes && !flush()) return Error{"the write failed"};
    }
    return okStatus();
  }

  bool flush() {
    digest_.add(buffer_);
    flushed_ += buffer_.size();
    const bool ok = sink_(buffer_);
    buffer_.clear();
    return ok;
  }

  std::string digest() const { return digest_.hex(); }

 private:
  const PieceSink& sink_;
  std::string buffer_;
  uint64_t flushed_ = 0;
  Digest digest_;
};

// Streams the compact snapshot of `values` (ranges read from `from`) to the
// sink; `offsets` gets where each list item lands, in their order.
Status writeSnapshot(const std::vector<std::pair<std::string, StoredValue>>& values, const SnapshotFile* from,
                     const PieceSink& sink, std::vector<uint64_t>& offsets, std::string& digest) {
  SnapshotOut out(sink);
  if (from) {
    if (Status same = from->changedUnderUs(); !same) return same;
  }
  const Error failed{"the write failed"};
  if (!out.append("{")) return failed;
  for (std::size_t v = 0; v < values.size(); ++v) {
    const auto& [key, value] = values[v];
    if (!out.append(v ? "," : "") || !out.append(dumped(Json(key))) || !out.append(":")) return failed;
    if (!value.isList) {
      if (!out.append(value.text)) return failed;
      continue;
    }
    if (!out.append("[")) return failed;
    const auto& items = value.items;
    for (std::size_t i = 0; i < items.size();) {
      if (i > 0 && !out.append(",")) return failed;
      if (items[i].text) {
        offsets.push_back(out.position());
        if (!out.append(*items[i].text)) return failed;
        ++i;
        continue;
      }
      if (!from) return Error{"a record of the store is missing its file"};
      const std::size_t j = runEnd(items, i, items.size());
      const uint64_t start = items[i].offset, at = out.position();
      for (std::size_t k = i; k < j; ++k) offsets.push_back(at + (items[k].offset - start));
      if (Status copied = out.copy(*from, start, items[j - 1].offset + items[j - 1].length - start); !copied)
        return copied;
      i = j;
    }
    if (!out.append("]")) return failed;
  }
  if (!out.append("}") || !out.flush()) return failed;
  digest = out.digest();
  return okStatus();
}

Status applySplice(std::map<std::string, StoredValue>& data, const std::string& key, size_t start,
                   size_t deleteCount, std::vector<StoredItem> items, size_t length) {
  const auto found = data.find(key);
  if (found == data.end() || !found->second.isList || found->second.items.size() != length)
    return Error{"the list " + key + " is not the one the change was made to"};
  if (start > length || deleteCount > length - start) return Error{"the change lies outside the list"};
  auto& list = found->second.items;
  if (const size_t needed = length - deleteCount + items.size(); needed > list.capacity())
    list.reserve(roomFor(needed));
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
Status replayLine(std::map<std::string, StoredValue>& data, std::string_view line, uint64_t& serial) {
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
    data[key] = valueOf(change["value"], serial);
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
    return applySplice(data, key, *start, *deleteCount, valueOf(change["items"], serial).items, *length);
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
  trimLater_.setSingleShot(true);
  trimLater_.setInterval(kTrimLaterMs);
  connect(&trimLater_, &QTimer::timeout, this, [this] {
    readSinceTrim_ = 0;
    releaseFreedMemory();
  });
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
  std::string digest = digestOf("");
  bool snapshotRead = false;
  if (isLink(file)) {
    // Neither read through nor written over: what it points at is not ours.
    store.unwritable = store.loadProblem =
        "store file " + path + " is a link; it is not read, and changes are not saved this run";
    logLine("Corvane: " + store.loadProblem);
  } else if (QFileInfo::exists(file)) {
    // Read through the descriptor its ranges are read from later, so both
    // are the same file.
    std::shared_ptr<SnapshotFile> snapshot = SnapshotFile::open(file);
    std::string bytes;
    if (snapshot) {
      bytes.resize(static_cast<std::size_t>(snapshot->size));
      if (Status read = snapshot->read(0, bytes.size(), bytes.data()); !read) problem = read.error();
    } else {
      problem = std::strerror(errno);
    }
    if (problem.empty()) {
      const std::string_view text(bytes);
      digest = digestOf(text);
      // A snapshot its journal names is one this store wrote, byte for byte:
      // it needs no second look (hundreds of megabytes take a while).
      const bool ours = store.journaled && journalNames(file + kJournalSuffix, digest);
      // (A byte order mark, as an editor may write, is read past like the parser does.)
      const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
      const std::string_view body = text.substr(bom);
      // Checked before parsing: a deeply nested value would overflow the
      // stack in the recursive copy or dump of the parsed value.
      if (!ours && !jsonDepthWithin(text)) {
        problem = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      } else if (!ours && !Json::accept(text)) {
        problem = "not valid JSON";
      } else if (skipSpace(body, 0) >= body.size() || body[skipSpace(body, 0)] != '{') {
        problem = "not a JSON object";
      } else {
        store.data = membersOf(body, bom, store.nextSerial);
        store.snapshot = std::move(snapshot);
        snapshotRead = true;
        store.snapshotBytes = bytes.size();
        // An older version's pretty-printed file is rewritten compact a
        // moment after it is opened: until then its records are copies in
        // memory, afterwards ranges of the compact file.
        store.needSnapshot = store.journaled && !(text.starts_with("{\"") || text == "{}");
        store.dirty = store.needSnapshot;
      }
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
    logLine("Corvane: " + failure);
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
  if (it->second.dirty) it->second.autosave->start();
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
    logLine("Corvane: " + store.loadProblem);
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
    if (auto done = replayLine(store.data, text.substr(at, end - at), store.nextSerial); !done) {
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
  logLine("Corvane: " + store.loadProblem);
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
  return getText(path, key, 0, SIZE_MAX);
}

Result<std::string> StoreService::getText(const std::string& path, const std::string& key, size_t start,
                                          size_t count) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  const auto& data = store.value()->data;
  auto it = data.find(key);
  if (it == data.end()) return std::string("null");
  const size_t size = it->second.items.size(), from = std::min(start, size);
  auto text = textOf(it->second, store.value()->snapshot.get(), from, from + std::min(count, size - from));
  if (text) readSinceTrim_ += text.value().size();
  if (readSinceTrim_ >= kLargeReadBytes) trimLater_.start();
  return text;
}

Status StoreService::set(const std::string& path, const std::string& key, nlohmann::json value) {
  auto store = open(path);
  if (!store) return Error{store.error()};
  Value stored = valueOf(value, store.value()->nextSerial);
  value = nullptr;
  std::string line =
      store.value()->journaled ? changeLine("set", &key, ",\"value\":" + memoryTextOf(stored)) : "";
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
  Value added = valueOf(items, store.value()->nextSerial);
  std::string line;
  if (store.value()->journaled)
    line =
        changeLine("splice", &key,
                   ",\"start\":" + std::to_string(start) + ",\"deleteCount\":" + std::to_string(deleteCount) +
                       ",\"length\":" + std::to_string(length) + ",\"items\":" + memoryTextOf(added));
  std::size_t removed = 0;
  if (auto list = store.value()->data.find(key); list != store.value()->data.end() && list->second.isList &&
                                                 start <= list->second.items.size() &&
                                                 deleteCount <= list->second.items.size() - start)
    for (std::size_t i = start; i < start + deleteCount; ++i) removed += list->second.items[i].length;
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
  for (const auto& [key, value] : store.value()->data) {
    auto text = textOf(value, store.value()->snapshot.get());
    if (!text) return Error{text.error()};
    out[key] = Json::parse(text.value());
  }
  return out;
}

// A whole write carries the items' descriptors, not their text: ranges are
// read from the snapshot the job shares, texts in memory are shared.
StoreService::WriteJob StoreService::takeWrite(Store& store) {
  const auto whole = [&store] {
    WriteJob job;
    job.journaled = store.journaled;
    job.whole = true;
    job.values.assign(store.data.begin(), store.data.end());
    job.from = store.snapshot;
    return job;
  };
  if (!store.journaled) return whole();
  const uint64_t bound = std::max(kJournalFloorBytes, store.snapshotBytes);
  if (store.needSnapshot || store.journalBytes + store.pending.size() > bound) {
    WriteJob job = whole();
    store.pending.clear();
    store.needSnapshot = false;
    store.snapshotBytes = snapshotSize(store.data);
    store.journalBytes = journalHeader(digestOf("")).size();
    return job;
  }
  store.journalBytes += store.pending.size();
  WriteJob job;
  job.journaled = true;
  job.text = std::move(store.pending);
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
    // Only a new snapshot has anything more to tell the UI thread.
    if (!job->written) job.reset();
    std::lock_guard lock(liveness->mu);
    if (!liveness->service) return;
    QMetaObject::invokeMethod(
        liveness->service,
        [service = liveness->service, path, saved, job = std::move(job), number, done = std::move(done)] {
          WriteJob none;
          service->backgroundSaveDone(path, saved, job ? *job : none, number);
          done(saved);
        },
        Qt::QueuedConnection);
  });
}

// A failed write leaves the store unsaved, for the next save or the exit;
// changes whose journal lines did not land are written with a whole snapshot.
void StoreService::backgroundSaveDone(const std::string& path, const Status& saved, WriteJob& job,
                                      uint64_t number) {
  const auto s = stores_.find(path);
  if (s == stores_.end()) return;
  if (saved) {
    adoptSnapshot(s->second, job, number);
    if (job.written) trimLater_.start();
    return;
  }
  s->second.dirty = true;
  s->second.needSnapshot = s->second.journaled;
}

void StoreService::adoptSnapshot(Store& store, WriteJob& job, uint64_t number) {
  if (!job.written || number <= store.rangesFrom) return;
  // Where each key's items begin in `job.offsets`.
  std::vector<std::size_t> firsts(job.values.size());
  for (std::size_t v = 0, at = 0; v < job.values.size(); ++v) {
    firsts[v] = at;
    if (job.values[v].second.isList) at += job.values[v].second.items.size();
  }
  // Worked out whole before anything changes: an item without a text the
  // write did not hold would be read from the wrong file.
  std::vector<std::pair<StoredItem*, uint64_t>> moves;
  std::size_t v = 0;
  for (auto& [key, value] : store.data) {
    if (!value.isList) continue;
    while (v < job.values.size() && job.values[v].first < key) ++v;
    const bool held = v < job.values.size() && job.values[v].first == key && job.values[v].second.isList;
    const std::vector<StoredItem> none;
    const std::vector<StoredItem>& written = held ? job.values[v].second.items : none;
    // The list as written, by serial: made only when the list changed since
    // in more than records added or removed at its ends.
    std::vector<std::pair<uint64_t, std::size_t>> bySerial;
    std::size_t next = 0;
    for (StoredItem& item : value.items) {
      std::optional<std::size_t> at;
      if (next < written.size() && written[next].serial == item.serial) {
        at = next;
      } else if (!written.empty()) {
        if (bySerial.empty()) {
          bySerial.reserve(written.size());
          for (std::size_t k = 0; k < written.size(); ++k) bySerial.emplace_back(written[k].serial, k);
          std::sort(bySerial.begin(), bySerial.end());
        }
        const auto found = std::lower_bound(bySerial.begin(), bySerial.end(),
                                            std::pair<uint64_t, std::size_t>(item.serial, 0));
        if (found != bySerial.end() && found->first == item.serial) at = found->second;
      }
      if (at) {
        moves.emplace_back(&item, job.offsets[firsts[v] + *at]);
        next = *at + 1;
      } else if (!item.text) {
        logLine(
            "Corvane: the store's records could not be matched with the snapshot just written; they are read "
            "from the one before");
        return;
      }
    }
  }
  for (auto& [item, offset] : moves) {
    item->offset = offset;
    item->text.reset();
  }
  store.snapshot = std::move(job.written);
  store.rangesFrom = number;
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
    // one running (holding the lock) ends before this goes on; a snapshot
    // it wrote is not taken up when its answer comes.
    std::lock_guard lock(store.writes->mu);
    store.writes->written = store.rangesFrom = ++store.requested;
    store.writes->snapshotDigest = digestOf("");
    store.snapshot.reset();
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
  WriteJob job = takeWrite(store);
  const uint64_t number = ++store.requested;
  const Status written = writeFile(dataDir_, path, job, *store.writes, number);
  if (!written) {
    store.needSnapshot = store.journaled;
    return written;
  }
  adoptSnapshot(store, job, number);
  store.dirty = false;
  store.autosave->stop();
  return okStatus();
}

// Any thread; one write of a file at a time.
Status StoreService::writeFile(const QString& dataDir, const std::string& path, WriteJob& job,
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
    std::string digest;
    std::vector<uint64_t> offsets;
    std::shared_ptr<SnapshotFile> written;
    const auto produce = [&](const PieceSink& sink) {
      return writeSnapshot(job.values, job.from.get(), sink, offsets, digest);
    };
    // Opened before it takes the old one's place, so it is the file just written.
    const auto keep = [&](const QString& fresh) -> Status {
      written = SnapshotFile::open(fresh);
      if (!written) return Error{"cannot read back " + path + ": " + std::strerror(errno)};
      written->name = path;
      return okStatus();
    };
    if (auto replaced = replaceFileStreamed(file, produce, kFilePermissions, keep); !replaced)
      return replaced;
    if (job.journaled) {
      // Until the fresh journal replaces the old one, the old one names the
      // snapshot before this one and is ignored at open: this snapshot
      // holds all of it.
      writes.journalBroken = true;
      writes.snapshotDigest = digest;
      if (auto started =
              replaceFile(file + kJournalSuffix, {journalHeader(writes.snapshotDigest)}, kFilePermissions);
          !started)
        return started;
      writes.journalBroken = false;
    }
    job.written = std::move(written);
    job.offsets = std::move(offsets);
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
