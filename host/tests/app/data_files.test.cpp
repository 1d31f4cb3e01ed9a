// The data folder as a whole: which store names a page may use, links put
// where our files or folders belong, and the wipe that leaves nothing of ours.
#include "app/data_files.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "app/failed_clips.hpp"
#include "app/store_service.hpp"
#include "core/failed_clips.hpp"

using namespace corvane;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& dir) {
  QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

FailedClip clip(const std::string& name, std::string audio = "GkXfow==") {
  return {.name = name,
          .time = 1'765'000'000'000,
          .profile = "slack",
          .durationMs = 1500,
          .mimeType = "audio/webm",
          .audio = std::move(audio)};
}

// Waits for the writer thread's answers to reach this thread.
void settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

}  // namespace

// Only the main page's two store files: the clip folder, a file of the
// user's or a made-up name is out of a page's reach.
TEST(DataFolder, StoreNamesAreTheKnownFiles) {
  QTemporaryDir tmp;
  StoreService stores(tmp.path());
  QDir(tmp.path()).mkdir("failed-clips");
  for (const std::string name : {"failed-clips", "foo.json", "corvane-data.json.unreadable-20260101T000000Z",
                                 "corvane-data", "../corvane-data.json", "Corvane-Data.json", ""}) {
    EXPECT_FALSE(stores.load(name)) << name;
    EXPECT_FALSE(stores.set(name, "k", 1)) << name;
    EXPECT_FALSE(stores.save(name)) << name;
  }
  EXPECT_TRUE(QFileInfo(tmp.filePath("failed-clips")).isDir());
  EXPECT_EQ(entries(tmp.path()), QStringList{"failed-clips"});
  for (const std::string name : {"corvane-data.json", "openrouter-catalog.json", "provider-models.json"}) {
    EXPECT_TRUE(stores.load(name)) << name;
    EXPECT_TRUE(stores.save(name)) << name;
  }
}

// A link where a store file should be is neither read through nor written
// through, whether it was there at start or appeared later.
TEST(DataFolder, StoreFileLinksAreRefused) {
  QTemporaryDir tmp, elsewhere;
  const QString outside = elsewhere.filePath("precious");
  writeFile(outside, "{\"mine\":true}");
  const QString data = tmp.filePath("corvane-data.json");
  ASSERT_TRUE(QFile::link(outside, data));

  StoreService stores(tmp.path());
  auto loaded = stores.load("corvane-data.json");
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("is a link"), std::string::npos) << loaded.error();
  EXPECT_TRUE(stores.get("corvane-data.json", "mine").value().is_null());
  EXPECT_TRUE(stores.set("corvane-data.json", "k", 1));
  EXPECT_FALSE(stores.save("corvane-data.json"));

  // The catalog opened as a file, then replaced by a link.
  const QString catalog = tmp.filePath("openrouter-catalog.json");
  ASSERT_TRUE(stores.set("openrouter-catalog.json", "catalog", 1));
  ASSERT_TRUE(stores.save("openrouter-catalog.json"));
  ASSERT_TRUE(QFile::remove(catalog));
  ASSERT_TRUE(QFile::link(outside, catalog));
  auto saved = stores.save("openrouter-catalog.json");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("is a link"), std::string::npos) << saved.error();
  bool answered = false;
  stores.saveInBackground("openrouter-catalog.json", [&](const Status& s) {
    answered = true;
    EXPECT_FALSE(s);
  });
  settle();
  EXPECT_TRUE(answered);

  EXPECT_EQ(readFile(outside), "{\"mine\":true}");
  EXPECT_TRUE(QFileInfo(data).isSymLink());
  EXPECT_TRUE(QFileInfo(catalog).isSymLink());
}

// Kept clips likewise: a link in a clip's place is refused and what it
// points at is left alone.
TEST(DataFolder, ClipFileLinksAreRefused) {
  QTemporaryDir tmp, elsewhere;
  const QString outside = elsewhere.filePath("precious");
  writeFile(outside, "mine");
  FailedClips clips(tmp.path());
  ASSERT_TRUE(clips.save(clip("first")));
  ASSERT_TRUE(QFile::link(outside, QDir(clips.folder()).filePath("c.json")));
  auto saved = clips.save(clip("c"));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("is a link"), std::string::npos) << saved.error();
  EXPECT_EQ(readFile(outside), "mine");
  EXPECT_FALSE(clips.read("c"));
}

// Everything the program wrote goes: the stores, unreadable files moved
// aside, store files no page knows, temporary files, clips that parse and
// clips that do not. Links go as links; what they point at, and what the
// program never writes, stays.
TEST(DataFolder, WipeLeavesNothingOfOursAndNothingElseIsTouched) {
  QTemporaryDir tmp, elsewhere;
  const QString dir = tmp.filePath("com.corvane.desktop");
  const QString outsideFile = elsewhere.filePath("precious.json");
  writeFile(outsideFile, "{}");
  const QString outsideDir = elsewhere.filePath("folder");
  ASSERT_TRUE(QDir().mkpath(outsideDir));
  writeFile(QDir(outsideDir).filePath("a.json"), "{}");

  StoreService stores(dir);
  FailedClips clips(dir);
  ASSERT_TRUE(stores.set("corvane-data.json", "transcriptions", nlohmann::json::array({"t"})));
  ASSERT_TRUE(stores.save("corvane-data.json"));
  ASSERT_TRUE(clips.save(clip("kept")));
  const QDir d(dir);
  writeFile(d.filePath("corvane-data.json.unreadable-20260101T000000Z"), "{\"transcriptions\":[\"old\"]");
  writeFile(d.filePath("system-test-kill.json"), "{}");
  writeFile(d.filePath("corvane-data.json.Ab12Cd"), "{");
  writeFile(QDir(clips.folder()).filePath("broken.json"), "not a clip");
  writeFile(QDir(clips.folder()).filePath("kept.json.new-1x2y"), "{");
  ASSERT_TRUE(QFile::link(outsideFile, d.filePath("linked.json")));
  ASSERT_TRUE(QFile::link(outsideFile, QDir(clips.folder()).filePath("linked.json")));
  ASSERT_TRUE(QFile::link(outsideDir, d.filePath("folder-link")));
  // Not the program's: a hidden file and a folder of the user's.
  writeFile(d.filePath(".notes"), "mine");
  ASSERT_TRUE(d.mkdir("backups"));
  writeFile(d.filePath("backups/corvane-data.json"), "{}");

  // A background write asked for before the wipe must not bring the file back.
  ASSERT_TRUE(stores.set("corvane-data.json", "late", 1));
  stores.saveInBackground("corvane-data.json", [](const Status&) {});
  EXPECT_TRUE(QFile::exists(d.filePath("corvane-data.json.journal")));
  stores.forgetAll();
  ASSERT_TRUE(wipeDataFolder(dir, kFailedClipsFolder));
  settle();

  EXPECT_EQ(entries(dir), (QStringList{".notes", "backups"}));
  EXPECT_EQ(entries(d.filePath("backups")), QStringList{"corvane-data.json"});
  EXPECT_EQ(readFile(outsideFile), "{}");
  EXPECT_EQ(entries(outsideDir), QStringList{"a.json"});
  EXPECT_TRUE(stores.get("corvane-data.json", "transcriptions").value().is_null());
  EXPECT_TRUE(clips.list().value().empty());

  // The program goes on writing afresh.
  ASSERT_TRUE(stores.set("corvane-data.json", "settings", nlohmann::json::object()));
  ASSERT_TRUE(stores.save("corvane-data.json"));
  EXPECT_EQ(nlohmann::json::parse(readFile(d.filePath("corvane-data.json")).toStdString()),
            nlohmann::json({{"settings", nlohmann::json::object()}}));
}

// The clip folder as a link: the link goes, the folder it names stays whole.
TEST(DataFolder, WipeRemovesAClipFolderLinkNotItsContent) {
  QTemporaryDir tmp, elsewhere;
  writeFile(elsewhere.filePath("a.json"), "{}");
  ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(tmp.path()).filePath(kFailedClipsFolder)));
  ASSERT_TRUE(wipeDataFolder(tmp.path(), kFailedClipsFolder));
  EXPECT_TRUE(entries(tmp.path()).isEmpty());
  EXPECT_EQ(entries(elsewhere.path()), QStringList{"a.json"});
}

// Listing reads the two ends of each file: clips kept by earlier versions
// (audio first) list like new ones (details first), and both read back whole.
TEST(DataFolder, ClipsOfBothLayoutsListAndRead) {
  QTemporaryDir tmp;
  FailedClips clips(tmp.path());
  const std::string audio(3 * kClipFileEndBytes, 'A');
  ASSERT_TRUE(clips.save(clip("new", audio)));
  const QByteArray written = readFile(QDir(clips.folder()).filePath("new.json"));
  EXPECT_TRUE(written.startsWith("{\"durationMs\":1500")) << written.left(80).toStdString();

  const nlohmann::json old = {{"audio", audio},        {"durationMs", 900}, {"mimeType", "audio/ogg"},
                              {"profile", "terminal"}, {"time", 5},         {"extra", "kept"}};
  writeFile(QDir(clips.folder()).filePath("old.json"), QByteArray::fromStdString(old.dump()));
  ASSERT_TRUE(readFile(QDir(clips.folder()).filePath("old.json")).startsWith("{\"audio\":\""));
  writeFile(QDir(clips.folder()).filePath("cut.json"),
            QByteArray::fromStdString(clipFileStart(7, "slack", 1, "audio/webm") + audio));

  auto listed = clips.list();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed.value(), nlohmann::json::parse(R"([
    {"name": "new", "time": 1765000000000, "profile": "slack", "durationMs": 1500, "mimeType": "audio/webm"},
    {"name": "old", "time": 5, "profile": "terminal", "durationMs": 900, "mimeType": "audio/ogg"}
  ])"));
  for (const std::string name : {"new", "old"}) {
    auto read = clips.read(name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read.value()["audio"], audio) << name;
  }
  EXPECT_FALSE(clips.read("cut"));
}
