// The store files of the data folder (store_service.hpp), and the wipe of
// the whole folder. UI thread; a page's save is written on the store's
// writer thread and answers once the file is on disk.
#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/handlers.hpp"
#include "app/data_files.hpp"
#include "app/host.hpp"
#include "app/model_downloads.hpp"
#include "core/whisper_models.hpp"

namespace corvane::commands {
namespace {

std::string text(const Json& args, const char* key) { return args[key].get<std::string>(); }

}  // namespace

Result<Json> storeLoad(CommandCall& call, const Json& args) {
  return nullOr(call.host.stores().load(text(args, "path")));
}

Result<std::string> storeGet(CommandCall& call, const Json& args) {
  // A long list is read a stretch at a time, so that no single answer holds
  // a whole history (the counts are whole numbers the catalogue let through).
  const auto count = [&](const char* key) -> std::optional<size_t> {
    if (!args.contains(key) || args[key].is_null()) return std::nullopt;
    return static_cast<size_t>(args[key].get<double>());
  };
  const auto start = count("start"), many = count("count");
  if (start || many)
    return call.host.stores().getText(text(args, "path"), text(args, "key"), start.value_or(0),
                                      many.value_or(SIZE_MAX));
  return call.host.stores().getText(text(args, "path"), text(args, "key"));
}

Result<Json> storeSet(CommandCall& call, const Json& args) {
  const Json value = args.contains("value") ? args["value"] : Json(nullptr);
  return nullOr(call.host.stores().set(text(args, "path"), text(args, "key"), value));
}

Result<Json> storeSplice(CommandCall& call, const Json& args) {
  // The catalogue let through only whole counts from 0 to 10^15.
  const auto count = [&](const char* key) { return static_cast<size_t>(args[key].get<double>()); };
  // The items may be absent (read as null, which the store refuses); a
  // missing key must not be looked up in a const object.
  Json items = args.contains("items") ? args["items"] : Json(nullptr);
  return nullOr(call.host.stores().splice(text(args, "path"), text(args, "key"), count("start"),
                                          count("deleteCount"), std::move(items), count("length")));
}

Result<Json> storeDelete(CommandCall& call, const Json& args) {
  auto removed = call.host.stores().remove(text(args, "path"), text(args, "key"));
  if (!removed) return Error{removed.error()};
  return Json(removed.value());
}

Result<Json> storeClear(CommandCall& call, const Json& args) {
  return nullOr(call.host.stores().clear(text(args, "path")));
}

void storeSave(CommandCall& call, Json args, LaterAnswer answer) {
  call.host.stores().saveInBackground(text(args, "path"),
                                      [answer](const Status& saved) { answer(nullOr(saved)); });
}

Result<Json> storeEntries(CommandCall& call, const Json& args) {
  return call.host.stores().entries(text(args, "path"));
}

// Everything the program wrote in the data folder goes, open stores and
// downloaded speech models included (the user wipes all data); a model
// download under way is stopped first so that its part file cannot come back.
Result<Json> wipeDataFolder(CommandCall& call, const Json&) {
  StoreService& stores = call.host.stores();
  stores.forgetAll();
  std::vector<std::string> modelsLeft;
  for (const WhisperModelInfo& model : whisperModels()) {
    const std::string id(model.id);
    if (!call.host.modelDownloads().remove(id)) modelsLeft.push_back(id);
  }
  QDir(stores.dataDir()).rmdir(QFileInfo(call.host.modelDownloads().modelsDir()).fileName());
  Status wiped = corvane::wipeDataFolder(stores.dataDir(), kFailedClipsFolder);
  if (!wiped) return Error{wiped.error()};
  if (!modelsLeft.empty()) {
    std::string names;
    for (const std::string& id : modelsLeft) names += (names.empty() ? "" : ", ") + id;
    return Error{"could not remove the models " + names};
  }
  return Json(nullptr);
}

}  // namespace corvane::commands
