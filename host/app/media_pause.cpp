#include "app/media_pause.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace corvane {

MediaPause::MediaPause(MediaPlayers* players, QString dataDir)
    : players_(players), file_(QDir(dataDir).filePath("paused-players.json")) {}

std::vector<std::string> MediaPause::remembered() const {
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.read(64 * 1024);
  const auto list =
      nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& name : list)
    if (name.is_string()) out.push_back(name.get<std::string>());
  return out;
}

Status MediaPause::remember(const std::vector<std::string>& players) const {
  if (players.empty()) {
    QFile::remove(file_);
    return okStatus();
  }
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSaveFile file(file_);
  const std::string text = nlohmann::json(players).dump();
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit())
    return Error{"The paused players could not be noted in the data folder"};
  return okStatus();
}

Result<nlohmann::json> MediaPause::pause() {
  if (!players_) return Error{"Pausing other audio is not supported on this desktop"};
  auto paused = players_->pausePlaying();
  if (!paused) return Error{paused.error()};
  std::vector<std::string> all = remembered();
  for (const std::string& name : paused.value())
    if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
  if (auto noted = remember(all); !noted) {
    // Not noted, so not left paused: a crash now would keep them so.
    players_->resume(paused.value());
    return Error{noted.error()};
  }
  return nlohmann::json(paused.value());
}

void MediaPause::resume() {
  const std::vector<std::string> players = remembered();
  if (players.empty()) return;
  if (players_) players_->resume(players);
  (void)remember({});
}

}  // namespace corvane
