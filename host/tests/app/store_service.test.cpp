#include "app/store_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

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
  while (dir.size() < 4060)
    dir += "/" + QString(std::clamp<qsizetype>(4060 - dir.size() - 1, 1, 200), 'd');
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
  const auto stored = [&] {
    return nlohmann::json::parse(readFile(tmp.filePath(QString::fromStdString(file))).toStdString())["n"];
  };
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
