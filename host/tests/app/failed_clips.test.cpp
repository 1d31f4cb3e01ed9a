#include "app/failed_clips.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/failed_clips.hpp"

using namespace corvane;

namespace {

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

FailedClip clip(const std::string& name, std::int64_t time = 1000) {
  return {.name = name,
          .time = time,
          .profile = "slack",
          .durationMs = 1500,
          .mimeType = "audio/webm",
          .audio = "GkXfow=="};
}

void age(const QString& file, qint64 ms) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ms), QFileDevice::FileModificationTime));
}

}  // namespace

// The clips are the user's voice: the folder and files are theirs alone, and
// what is read back is what was kept.
TEST(FailedClipsFolder, KeepsListsReadsAndDeletesPrivately) {
  QTemporaryDir tmp;
  const QString data = tmp.filePath("com.corvane.desktop");
  FailedClips clips(data);
  ASSERT_TRUE(clips.save(clip("a", 1000)));
  ASSERT_TRUE(clips.save(clip("b", 2000)));
  EXPECT_EQ(modeOf(data), 0700u);
  EXPECT_EQ(modeOf(clips.folder()), 0700u);
  EXPECT_EQ(modeOf(QDir(clips.folder()).filePath("a.json")), 0600u);

  auto listed = clips.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 2u);
  EXPECT_EQ(listed.value()[0]["name"], "b");
  EXPECT_FALSE(listed.value()[0].contains("audio"));
  EXPECT_EQ(listed.value()[1]["profile"], "slack");

  auto read = clips.read("a");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value()["audio"], "GkXfow==");
  EXPECT_EQ(read.value()["durationMs"], 1500);

  EXPECT_TRUE(clips.remove("a").value());
  EXPECT_FALSE(clips.remove("a").value());
  EXPECT_FALSE(clips.read("a"));
  EXPECT_EQ(clips.list().value().size(), 1u);
}

TEST(FailedClipsFolder, RefusesNamesThatLeaveTheFolder) {
  QTemporaryDir tmp;
  FailedClips clips(tmp.path());
  QFile outside(tmp.filePath("corvane-data.json"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("{\"audio\":\"AAAA\"}");
  outside.close();
  for (const std::string name : {"../corvane-data", "..", "a/b", "x.json", ""}) {
    EXPECT_FALSE(clips.save(clip(name))) << name;
    EXPECT_FALSE(clips.read(name)) << name;
    EXPECT_FALSE(clips.remove(name)) << name;
  }
  EXPECT_TRUE(QFile::exists(tmp.filePath("corvane-data.json")));
  EXPECT_FALSE(clips.save({.name = "ok", .audio = "not base64!"}));
}

// Tidied on every save and listing: never more than the newest twenty, none
// older than seven days.
TEST(FailedClipsFolder, KeepsTheNewestTwentyForSevenDays) {
  QTemporaryDir tmp;
  FailedClips clips(tmp.path());
  for (int i = 0; i < 21; ++i) {
    ASSERT_TRUE(clips.save(clip("c" + std::to_string(100 + i), i)));
    age(QDir(clips.folder()).filePath(QString("c%1.json").arg(100 + i)), (21 - i) * 1000);
  }
  ASSERT_TRUE(clips.save(clip("c200", 99)));
  EXPECT_EQ(QDir(clips.folder()).entryList(QDir::Files).size(), static_cast<int>(kMaxFailedClips));
  EXPECT_FALSE(QFile::exists(QDir(clips.folder()).filePath("c100.json")));
  EXPECT_FALSE(QFile::exists(QDir(clips.folder()).filePath("c101.json")));

  age(QDir(clips.folder()).filePath("c200.json"), kFailedClipMaxAgeMs + 60'000);
  auto listed = clips.list().value();
  EXPECT_EQ(listed.size(), kMaxFailedClips - 1);
  EXPECT_FALSE(QFile::exists(QDir(clips.folder()).filePath("c200.json")));
}

// A link in place of the folder would send the user's voice elsewhere.
TEST(FailedClipsFolder, RefusesAFolderThatIsALink) {
  QTemporaryDir tmp;
  QTemporaryDir elsewhere;
  FailedClips clips(tmp.path());
  ASSERT_TRUE(QFile::link(elsewhere.path(), clips.folder()));
  EXPECT_FALSE(clips.save(clip("a")));
  EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(clips.list().value().empty());
}
