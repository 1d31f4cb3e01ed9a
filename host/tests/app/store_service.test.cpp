#include "app/store_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

using namespace corvane;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

QStringList asideFiles(const QString& dir) { return QDir(dir).entryList({"*.unreadable-*"}, QDir::Files); }

}  // namespace

// A valid but absurdly deep file is unreadable like any other: moved aside,
// the store starts empty and is written afresh.
TEST(StoreService, DeeplyNestedFileIsMovedAsideNotParsed) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath("corvane-data.json");
  const QByteArray deep = "{\"transcriptions\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}";
  writeFile(file, deep);

  StoreService stores(tmp.path());
  auto loaded = stores.load("corvane-data.json");
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("nested deeper"), std::string::npos) << loaded.error();
  EXPECT_NE(loaded.error().find("moved it to corvane-data.json.unreadable-"), std::string::npos);
  ASSERT_EQ(asideFiles(tmp.path()).size(), 1);
  EXPECT_EQ(readFile(tmp.filePath(asideFiles(tmp.path())[0])), deep);

  EXPECT_TRUE(stores.get("corvane-data.json", "transcriptions").value().is_null());
  ASSERT_TRUE(stores.set("corvane-data.json", "transcriptions", nlohmann::json::array({"a"})));
  ASSERT_TRUE(stores.save("corvane-data.json"));
  EXPECT_EQ(nlohmann::json::parse(readFile(file).toStdString())["transcriptions"][0], "a");
}

// A file that can be neither read as JSON nor moved aside (here its new
// name would be longer than the system allows a path to be, which holds for
// root as well) gives errors, never a crash, and is never written.
TEST(StoreService, FileThatCannotBeMovedAsideIsNeverWritten) {
  QTemporaryDir tmp;
  QString dir = tmp.path();
  while (dir.size() < 4060) dir += "/" + QString(std::clamp<qsizetype>(4060 - dir.size() - 1, 1, 200), 'd');
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString file = dir + "/corvane-data.json";
  writeFile(file, "{\"settings\": ");

  StoreService stores(dir);
  auto value = stores.get("corvane-data.json", "settings");  // the first touch opens the store
  ASSERT_TRUE(value);
  EXPECT_TRUE(value.value().is_null());
  auto loaded = stores.load("corvane-data.json");
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("could not move it aside"), std::string::npos) << loaded.error();
  EXPECT_TRUE(stores.set("corvane-data.json", "settings", {{"a", 1}}));
  auto saved = stores.save("corvane-data.json");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("not saved"), std::string::npos);
  EXPECT_EQ(readFile(file), "{\"settings\": ");
}

TEST(StoreService, FolderAndFilesAreTheUsersAlone) {
  QTemporaryDir tmp;
  const QString dir = tmp.filePath("com.corvane.desktop");
  const QString file = dir + "/corvane-data.json";
  {
    StoreService stores(dir);
    ASSERT_TRUE(stores.set("corvane-data.json", "k", 1));
    ASSERT_TRUE(stores.save("corvane-data.json"));
    EXPECT_EQ(modeOf(dir), 0700);
    EXPECT_EQ(modeOf(file), 0600);
  }
  // Folder and files left readable by an earlier version are tightened at start.
  ASSERT_EQ(::chmod(dir.toLocal8Bit().constData(), 0755), 0);
  ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0644), 0);
  StoreService again(dir);
  EXPECT_EQ(modeOf(dir), 0700);
  EXPECT_EQ(modeOf(file), 0600);
  ASSERT_TRUE(again.set("corvane-data.json", "k", 2));
  ASSERT_TRUE(again.save("corvane-data.json"));
  EXPECT_EQ(modeOf(file), 0600);
}

// A page's change to one record of a long list arrives as a splice made to
// the list it last wrote; one made to any other list changes nothing.
TEST(StoreService, SpliceChangesTheListItWasMadeTo) {
  using nlohmann::json;
  QTemporaryDir tmp;
  StoreService stores(tmp.path());
  const std::string file = "corvane-data.json";
  ASSERT_TRUE(stores.set(file, "list", json::array({"b", "c", "d"})));
  ASSERT_TRUE(stores.set(file, "settings", json::object()));

  struct Case {
    size_t start, deleteCount;
    json items;
    size_t length;
    json expected;  // the list afterwards; null: refused, unchanged
  };
  const Case cases[] = {
      {0, 0, {"a"}, 3, {"a", "b", "c", "d"}},  // a new record in front
      {2, 1, {"C"}, 4, {"a", "b", "C", "d"}},  // one record replaced
      {4, 0, {"e", "f"}, 4, {"a", "b", "C", "d", "e", "f"}},
      {0, 6, json::array(), 6, json::array()},  // everything removed
      {0, 0, {"x"}, 5, nullptr},                // made to a longer list
      {1, 0, {"x"}, 0, nullptr},                // starts past the end
      {0, 1, {"x"}, 0, nullptr},                // removes past the end
      {0, 0, "x", 0, nullptr},                  // items not a list
  };
  json now = json::array();
  for (const Case& c : cases) {
    const Status s = stores.splice(file, "list", c.start, c.deleteCount, c.items, c.length);
    if (c.expected.is_null()) {
      EXPECT_FALSE(s) << c.items.dump();
    } else {
      ASSERT_TRUE(s) << s.error();
      now = c.expected;
    }
    EXPECT_EQ(stores.get(file, "list").value(), now) << c.items.dump();
  }
  EXPECT_FALSE(stores.splice(file, "settings", 0, 0, json::array({1}), 0));
  EXPECT_FALSE(stores.splice(file, "missing", 0, 0, json::array({1}), 0));
  ASSERT_TRUE(stores.save(file));
  EXPECT_EQ(nlohmann::json::parse(readFile(tmp.filePath(QString::fromStdString(file))).toStdString())["list"],
            now);
}

// A splice from a page that has not seen the latest records (its list is
// shorter than the host's) or one whose removal runs past the end from
// inside the list would erase the wrong records: refused, and the file keeps
// what it held.
TEST(StoreService, SpliceFromAStaleOrTooLongChangeLeavesTheFileAlone) {
  using nlohmann::json;
  QTemporaryDir tmp;
  StoreService stores(tmp.path());
  const std::string file = "corvane-data.json";
  const json list = {"a", "b", "c", "d"};
  ASSERT_TRUE(stores.set(file, "list", list));
  ASSERT_TRUE(stores.save(file));
  const QString path = tmp.filePath(QString::fromStdString(file));
  const QByteArray before = readFile(path);

  struct Case {
    const char* what;
    size_t start, deleteCount, length;
  };
  const Case cases[] = {
      {"made when the list had three records", 0, 1, 3},
      {"made when the list was empty", 0, 0, 0},
      {"removes two from the last record", 3, 2, 4},
      {"removes one past the end from the middle", 1, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(stores.splice(file, "list", c.start, c.deleteCount, json::array({"x"}), c.length)) << c.what;
    EXPECT_EQ(stores.get(file, "list").value(), list) << c.what;
  }
  ASSERT_TRUE(stores.save(file));
  EXPECT_EQ(readFile(path), before);
}

namespace {

// Runs the event loop until `done` holds or five seconds passed.
template <typename Done>
void runUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// Saves from the pages are written on the writer thread: they land in the
// order asked, answer from the event loop (never inside the call), and the
// exit writes the newest content even with a write still on its way.
TEST(StoreService, BackgroundSavesLandInOrderAndTheExitWritesTheNewest) {
  QTemporaryDir tmp;
  StoreService stores(tmp.path());
  const std::string file = "corvane-data.json";
  // What a fresh start would read.
  const auto stored = [&] { return StoreService(tmp.path()).get(file, "n").value(); };
  std::vector<std::string> outcomes;
  const auto record = [&](const Status& s) { outcomes.push_back(s ? "ok" : s.error()); };

  for (int n = 0; n < 5; ++n) {
    ASSERT_TRUE(stores.set(file, "n", n));
    stores.saveInBackground(file, record);
  }
  stores.saveInBackground("../elsewhere.json", record);
  EXPECT_TRUE(outcomes.empty());
  runUntil([&] { return outcomes.size() == 6; });
  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "ok"), 5);
  EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(),
                          [](const std::string& o) { return o.starts_with("invalid store name"); }),
            1);
  EXPECT_EQ(stored(), 4);

  ASSERT_TRUE(stores.set(file, "n", 5));
  stores.saveInBackground(file, [](const Status&) {});
  ASSERT_TRUE(stores.set(file, "n", 6));
  stores.flushAll();
  EXPECT_EQ(stored(), 6);
  runUntil([] { return false; });  // the background write, older, changes nothing
  EXPECT_EQ(stored(), 6);
}

namespace {

using nlohmann::json;
constexpr const char* kData = "corvane-data.json";

// A record as the pages store them.
json record(int n) {
  return {{"id", "id-" + std::to_string(n)},
          {"text", "words of dictation " + std::to_string(n) + " café"},
          {"timestamp", 1700000000000 + n},
          {"app", "generic"}};
}

json records(int from, int count) {
  json list = json::array();
  for (int n = from + count - 1; n >= from; --n) list.push_back(record(n));
  return list;
}

qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

// A page's save of one new record: a splice and a save.
void addRecord(StoreService& stores, int n, size_t length) {
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 0, json::array({record(n)}), length));
  ASSERT_TRUE(stores.save(kData));
}

// A store in `dir` saved with records 0 .. whole-1 written whole, then
// records whole .. whole+added-1 added one save each.
void saveRecords(const QString& dir, int whole, int added) {
  StoreService stores(dir);
  ASSERT_TRUE(stores.set(kData, "transcriptions", records(0, whole)));
  ASSERT_TRUE(stores.save(kData));
  for (int n = whole; n < whole + added; ++n) addRecord(stores, n, static_cast<size_t>(n));
}

}  // namespace

// A file of the older form (one pretty-printed object) loads as it is, and
// its first save rewrites it compact with a journal beside it; from then on
// a new record appends that record alone, and a fresh start reads it all.
TEST(StoreService, AnOlderFileIsMigratedAndThenEachSaveAppendsItsChange) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(kData), journal = file + ".journal";
  const json old = {{"settings", {{"onboardingDone", true}, {"model", "m"}}},
                    {"transcriptions", records(0, 20000)},
                    {"aiSessions", json::array()},
                    {"dictionary", json::array({{{"id", "d"}, {"word", "Corvane"}}})}};
  writeFile(file, QByteArray::fromStdString(old.dump(2)));
  const qint64 oldSize = sizeOf(file);

  size_t length = 20000;
  {
    StoreService stores(tmp.path());
    ASSERT_TRUE(stores.load(kData));
    EXPECT_EQ(stores.entries(kData).value(), old);
    addRecord(stores, 20000, length++);
    EXPECT_LT(sizeOf(file), oldSize * 3 / 4) << "rewritten compact";
    EXPECT_EQ(readFile(file).left(2), "{\"");
    const qint64 snapshot = sizeOf(file), before = sizeOf(journal);
    for (int n = 20001; n < 20011; ++n) addRecord(stores, n, length++);
    EXPECT_EQ(sizeOf(file), snapshot) << "the snapshot is not rewritten per save";
    EXPECT_LT(sizeOf(journal) - before, 10 * 200) << "ten records, about 150 bytes each";
  }
  json expected = old;
  for (int n = 20000; n < 20011; ++n)
    expected["transcriptions"].insert(expected["transcriptions"].begin(), record(n));
  StoreService again(tmp.path());
  ASSERT_TRUE(again.load(kData));
  EXPECT_EQ(again.entries(kData).value(), expected);
  // A file an editor saved with a byte order mark loads as well.
  QTemporaryDir edited;
  writeFile(edited.filePath(kData), "\xEF\xBB\xBF{\n  \"settings\": {\"model\": \"m\"}\n}\n");
  StoreService fromEditor(edited.path());
  ASSERT_TRUE(fromEditor.load(kData));
  EXPECT_EQ(fromEditor.get(kData, "settings").value(), json({{"model", "m"}}));
  EXPECT_EQ(again.getText(kData, "transcriptions").value(), expected["transcriptions"].dump());
  // A stretch of the list, as a page reads a long one.
  const json& all = expected["transcriptions"];
  EXPECT_EQ(again.getText(kData, "transcriptions", 5, 3).value(),
            json(json::array_t(all.begin() + 5, all.begin() + 8)).dump());
  EXPECT_EQ(again.getText(kData, "transcriptions", 20010, 100).value(), json::array({all.back()}).dump());
  EXPECT_EQ(again.getText(kData, "transcriptions", 30000, 100).value(), "[]");
  EXPECT_EQ(again.getText(kData, "settings", 0, 1).value(), expected["settings"].dump());
}

// What a kill leaves behind, at each step of a save, loads as the changes
// that were answered (and, for the write cut short, perhaps that one too),
// never as a change applied twice or a list of the wrong records.
TEST(StoreService, EveryStateAKillCanLeaveLoadsWhatWasSaved) {
  struct Case {
    const char* what;
    // Changes the files of a store saved with records 0..2 then 3 and 4
    // (each save answered); the records a start must then read, newest first.
    std::function<void(const QString& file, const QString& journal)> cut;
    std::vector<int> expected;
    bool snapshotRewrittenAtNextSave;
  };
  const auto append = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
  };
  const Case cases[] = {
      {"nothing cut", [](const QString&, const QString&) {}, {4, 3, 2, 1, 0}, false},
      {"a journal line cut short",
       [&](const QString&, const QString& journal) {
         append(journal, R"({"op":"splice","key":"transcriptions","start":0,"deleteCount":0,"len)");
       },
       {4, 3, 2, 1, 0},
       true},
      {"a new snapshot written, its fresh journal not yet",
       [](const QString& file, const QString&) {
         // The snapshot a compaction writes first: everything saved.
         StoreService reader(QFileInfo(file).path());
         const json all = reader.entries(kData).value();
         writeFile(file + ".new-0abc", QByteArray::fromStdString(all.dump()));
         ASSERT_TRUE(QFile::remove(file));
         ASSERT_TRUE(QFile::rename(file + ".new-0abc", file));
       },
       {4, 3, 2, 1, 0},
       true},
      {"a new snapshot cut short before its rename",
       [](const QString& file, const QString&) {
         writeFile(file + ".new-0abc", "{\"transcriptions\":[{\"id\"");
       },
       {4, 3, 2, 1, 0},
       false},
      {"the journal gone",
       [](const QString&, const QString& journal) { ASSERT_TRUE(QFile::remove(journal)); },
       {2, 1, 0},
       false},
  };
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(kData), journal = file + ".journal";
    saveRecords(tmp.path(), 3, 2);
    c.cut(file, journal);
    json expected = json::array();
    for (int n : c.expected) expected.push_back(record(n));
    StoreService stores(tmp.path());
    ASSERT_TRUE(stores.load(kData)) << c.what;
    EXPECT_EQ(stores.get(kData, "transcriptions").value(), expected) << c.what;
    // The store goes on from there, and a later start reads the same.
    const QByteArray snapshot = readFile(file);
    addRecord(stores, 9, c.expected.size());
    EXPECT_EQ(readFile(file) != snapshot, c.snapshotRewrittenAtNextSave) << c.what;
    expected.insert(expected.begin(), record(9));
    EXPECT_EQ(StoreService(tmp.path()).get(kData, "transcriptions").value(), expected) << c.what;
  }
}

// A journal line that is whole but not a change this store wrote (a disk
// fault, an edit) ends the replay there: the changes before it load, the
// journal is kept aside and the load says so. A snapshot that cannot be read
// goes aside with its journal, both untouched.
TEST(StoreService, AnUnreadableJournalOrSnapshotIsMovedAsideNeverOverwritten) {
  for (const bool badSnapshot : {false, true}) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(kData), journal = file + ".journal";
    saveRecords(tmp.path(), 2, 1);
    {
      QFile f(journal);
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write("{\"op\":\"splice\",\"key\":\"transcriptions\",\"start\":0}\n");
      f.write("{\"op\":\"remove\",\"key\":\"transcriptions\"}\n");
    }
    if (badSnapshot) writeFile(file, "{\"transcriptions\": [");
    const QByteArray snapshotBytes = readFile(file), journalBytes = readFile(journal);

    StoreService stores(tmp.path());
    const Status loaded = stores.load(kData);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(badSnapshot ? "corvane-data.json could not be read"
                                              : "corvane-data.json.journal could not be read past change 2"),
              std::string::npos)
        << loaded.error();
    const json list = stores.get(kData, "transcriptions").value();
    EXPECT_EQ(list, badSnapshot ? json() : json::array({record(2), record(1), record(0)}));
    const QStringList aside = asideFiles(tmp.path());
    ASSERT_EQ(aside.size(), badSnapshot ? 2 : 1) << aside.join(", ").toStdString();
    for (const QString& name : aside)
      EXPECT_EQ(readFile(tmp.filePath(name)), name.contains(".journal.") ? journalBytes : snapshotBytes);
    // Saving starts afresh beside the kept copies.
    ASSERT_TRUE(stores.set(kData, "k", 1));
    ASSERT_TRUE(stores.save(kData));
    EXPECT_EQ(StoreService(tmp.path()).get(kData, "k").value(), 1);
    EXPECT_EQ(asideFiles(tmp.path()).size(), aside.size());
  }
}

// Once the journal outgrows the snapshot (or 1 MiB) a save folds it into a
// new snapshot; the writes of any one save stay small, and nothing is lost
// across the fold.
TEST(StoreService, TheJournalIsFoldedIntoANewSnapshotWhenItGrows) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(kData), journal = file + ".journal";
  StoreService stores(tmp.path());
  ASSERT_TRUE(stores.set(kData, "transcriptions", json::array()));
  ASSERT_TRUE(stores.save(kData));
  const std::string big(20000, 'w');
  int folds = 0;
  qint64 lastSnapshot = sizeOf(file);
  for (int n = 0; n < 120; ++n) {
    ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 0, json::array({{{"n", n}, {"text", big}}}),
                              static_cast<size_t>(n)));
    ASSERT_TRUE(stores.save(kData));
    if (sizeOf(file) != lastSnapshot) ++folds;
    lastSnapshot = sizeOf(file);
    EXPECT_LE(sizeOf(journal), (1 << 20) + 25000);
  }
  EXPECT_GE(folds, 1);
  const json list = StoreService(tmp.path()).get(kData, "transcriptions").value();
  ASSERT_EQ(list.size(), 120u);
  EXPECT_EQ(list.front()["n"], 119);
  EXPECT_EQ(list.back()["n"], 0);
}

// What the user removes (a key moved out of the settings into the vault, a
// cleared history, a deleted record) leaves the files at that save, not at
// the next fold of the journal.
TEST(StoreService, ARemovalRewritesTheSnapshotAtOnce) {
  struct Case {
    const char* what;
    std::function<void(StoreService&)> change;
  };
  const Case cases[] = {
      {"the key blanked in a longer record",
       [](StoreService& s) {
         ASSERT_TRUE(
             s.set(kData, "settings", {{"groqApiKey", ""}, {"model", "m"}, {"onboardingDone", true}}));
       }},
      {"the list cleared",
       [](StoreService& s) { ASSERT_TRUE(s.set(kData, "transcriptions", json::array())); }},
      {"the record deleted",
       [](StoreService& s) { ASSERT_TRUE(s.splice(kData, "transcriptions", 0, 1, json::array(), 1)); }},
      {"everything cleared", [](StoreService& s) { ASSERT_TRUE(s.clear(kData)); }},
  };
  for (const Case& c : cases) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(kData);
    writeFile(
        file,
        R"({"settings":{"groqApiKey":"gsk-secret","model":"m"},"transcriptions":[{"text":"private"}]})");
    StoreService stores(tmp.path());
    ASSERT_TRUE(stores.load(kData));
    c.change(stores);
    ASSERT_TRUE(stores.save(kData));
    const QByteArray both = readFile(file) + readFile(file + ".journal");
    EXPECT_FALSE(both.contains("gsk-secret") && both.contains("private"))
        << c.what << ": " << both.toStdString();
  }
}

namespace {

// The descriptors this process holds open on files under `dir`.
int openFilesUnder(const QString& dir) {
  int n = 0;
  for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
    if (fd.symLinkTarget().startsWith(dir + "/")) ++n;
  return n;
}

// A store of `dir` written compact and opened afresh, so that its list
// items are ranges of the snapshot.
json savedCompact(const QString& dir) {
  const json data = {{"settings", {{"model", "m"}}},
                     {"transcriptions", records(0, 40)},
                     {"transforms", json::array({"a", json::array({1, 2}), json::object()})}};
  StoreService stores(dir);
  for (const auto& [key, value] : data.items()) EXPECT_TRUE(stores.set(kData, key, value));
  EXPECT_TRUE(stores.save(kData));
  return data;
}

void expectSlices(StoreService& stores, const json& list, const std::string& what) {
  const size_t n = list.size();
  struct Slice {
    size_t start, count;
  };
  for (const Slice s : {Slice{0, 1}, Slice{0, n}, Slice{3, 7}, Slice{n - 1, 10}, Slice{n, 1}, Slice{2, 0}}) {
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(std::min(s.start, n));
    const auto to = list.begin() + static_cast<std::ptrdiff_t>(std::min(s.start + s.count, n));
    EXPECT_EQ(stores.getText(kData, "transcriptions", s.start, s.count).value(),
              json(json::array_t(from, to)).dump())
        << what << ": from " << s.start << ", " << s.count;
  }
  EXPECT_EQ(stores.getText(kData, "transcriptions").value(), list.dump()) << what;
}

}  // namespace

// Records read back from the snapshot file, whole or a stretch at a time,
// are the stored text; changes made to them (records added, replaced,
// deleted, a list set anew) survive a new snapshot and a fresh start.
TEST(StoreService, RecordsReadFromTheFileAndChangedSurviveASnapshot) {
  QTemporaryDir tmp;
  json model = savedCompact(tmp.path());
  StoreService stores(tmp.path());
  ASSERT_TRUE(stores.load(kData));
  expectSlices(stores, model["transcriptions"], "as opened");
  EXPECT_EQ(stores.entries(kData).value(), model);

  json& list = model["transcriptions"];
  struct Change {
    const char* what;
    size_t start, deleteCount;
    json items;
  };
  const Change changes[] = {
      {"a record added in front", 0, 0, json::array({record(100)})},
      {"a record replaced", 5, 1, json::array({record(101)})},
      {"two records deleted", 10, 2, json::array()},
      {"the last record deleted", 38, 1, json::array()},
  };
  for (const Change& c : changes) {
    ASSERT_TRUE(stores.splice(kData, "transcriptions", c.start, c.deleteCount, c.items, list.size()))
        << c.what;
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(c.start);
    list.erase(at, at + static_cast<std::ptrdiff_t>(c.deleteCount));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(c.start), c.items.begin(), c.items.end());
    expectSlices(stores, list, c.what);
  }
  model["transforms"] = json::array({"b"});
  ASSERT_TRUE(stores.set(kData, "transforms", model["transforms"]));
  ASSERT_TRUE(stores.remove(kData, "settings").value());
  model.erase("settings");
  ASSERT_TRUE(stores.save(kData));  // deletions: a new snapshot
  expectSlices(stores, list, "after the new snapshot");
  EXPECT_EQ(stores.entries(kData).value(), model);
  StoreService again(tmp.path());
  EXPECT_EQ(again.entries(kData).value(), model);
}

// Once a new snapshot is written, records are read from it: the file
// before (kept here under a second name) no longer matters, and an outside
// change to the current one is an error, never other bytes as a record.
TEST(StoreService, ReadsAfterASnapshotComeFromTheNewFile) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(kData);
  json model = savedCompact(tmp.path());
  StoreService stores(tmp.path());
  ASSERT_TRUE(stores.load(kData));
  // A second name for the snapshot file itself (a hard link).
  ASSERT_EQ(::link(file.toLocal8Bit().constData(), tmp.filePath("old-snapshot").toLocal8Bit().constData()),
            0);
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 1, json::array(), 40));
  model["transcriptions"].erase(model["transcriptions"].begin());
  ASSERT_TRUE(stores.save(kData));
  {
    // The old snapshot's bytes overwritten where they are.
    QFile old(tmp.filePath("old-snapshot"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.write(QByteArray(old.size(), 'x'));
  }
  expectSlices(stores, model["transcriptions"], "after the old file was overwritten");

  QThread::msleep(20);  // so that the file's time moves on
  {
    QFile current(file);
    ASSERT_TRUE(current.open(QIODevice::ReadWrite));
    current.write(QByteArray(current.size(), ' '));
  }
  const auto read = stores.getText(kData, "transcriptions", 0, 5);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("changed on disk"), std::string::npos) << read.error();
  EXPECT_EQ(stores.get(kData, "settings").value(), model["settings"]) << "values in memory still answer";
}

// A new snapshot is written on the writer thread while the page goes on
// changing the list: records added or deleted meanwhile are neither lost
// nor read from the wrong place once the snapshot is taken up.
TEST(StoreService, ChangesMadeWhileASnapshotIsWrittenAreKept) {
  QTemporaryDir tmp;
  json model = savedCompact(tmp.path());
  json& list = model["transcriptions"];
  StoreService stores(tmp.path());
  // A record deleted: the next save writes a new snapshot.
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 1, json::array(), 40));
  list.erase(list.begin());
  bool saved = false;
  stores.saveInBackground(kData, [&](const Status& s) {
    EXPECT_TRUE(s) << s.error();
    saved = true;
  });
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 0, json::array({record(201)}), 39));
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 20, 3, json::array(), 40));
  list.insert(list.begin(), record(201));
  list.erase(list.begin() + 20, list.begin() + 23);
  runUntil([&] { return saved; });
  ASSERT_TRUE(saved);
  expectSlices(stores, list, "after the snapshot was taken up");
  ASSERT_TRUE(stores.save(kData));
  EXPECT_EQ(StoreService(tmp.path()).entries(kData).value(), model);
}

// Wiping the data lets go of the snapshot files, including one a write
// under way was making: nothing of the old content can be read again.
TEST(StoreService, AWipeClosesTheSnapshotFiles) {
  QTemporaryDir tmp;
  savedCompact(tmp.path());
  StoreService stores(tmp.path());
  ASSERT_TRUE(stores.load(kData));
  EXPECT_GE(openFilesUnder(tmp.path()), 1);
  ASSERT_TRUE(stores.splice(kData, "transcriptions", 0, 1, json::array(), 40));
  bool saved = false;
  stores.saveInBackground(kData, [&](const Status&) { saved = true; });
  stores.forgetAll();
  runUntil([&] { return saved; });
  EXPECT_EQ(openFilesUnder(tmp.path()), 0);
  EXPECT_TRUE(stores.get(kData, "transcriptions").value().is_null());
  EXPECT_EQ(stores.getText(kData, "transcriptions", 0, 10).value(), "null");
}

// An older version's pretty-printed file is rewritten compact a moment
// after it is opened, with no change from the page: its records are read
// from the compact file from then on.
TEST(StoreService, AnOlderFileIsRewrittenCompactSoonAfterItIsOpened) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(kData);
  const json old = {{"settings", {{"model", "m"}}}, {"transcriptions", records(0, 30)}};
  writeFile(file, QByteArray::fromStdString(old.dump(2)));
  StoreService stores(tmp.path());
  ASSERT_TRUE(stores.load(kData));
  runUntil([&] { return readFile(file).startsWith("{\""); });
  EXPECT_EQ(readFile(file), QByteArray::fromStdString(old.dump()));
  expectSlices(stores, old["transcriptions"], "after the rewrite");
  EXPECT_EQ(StoreService(tmp.path()).entries(kData).value(), old);
}
