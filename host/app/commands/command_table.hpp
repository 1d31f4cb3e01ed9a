#pragma once
// The bridge's commands as data. Each command is one entry of one table
// (command_table.cpp): its name, the windows whose pages may call it, and
// its handler, which either answers at once or is deferred: the call then
// answers {"pending": id} and the result follows on the caller's bridge.
// The arguments are checked against the catalogue (core/commands.hpp)
// before any handler runs. The handlers live beside this file, grouped by
// subject, and run on the UI thread; a deferred handler hands its work to a
// thread of its own and answers from the UI thread.
#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "app/bridge.hpp"
#include "core/commands.hpp"
#include "core/result.hpp"

namespace corvane {

using Json = nlohmann::json;
class AppWindow;
class Host;

// What a handler works with: the host's services and the window whose page
// called (the "calling window" of the window commands).
struct CommandCall {
  Host& host;
  AppWindow& caller;
};

// The reply text of a command: {"ok": value} or {"err": text}.
QString answerText(const Result<Json>& result);
// The same for a result given as JSON text.
QString answerJsonText(const Result<std::string>& jsonText);

// Where a deferred command's answer goes: the caller's bridge, under the id
// its call answered with. Copied freely; used on the UI thread.
class LaterAnswer {
 public:
  LaterAnswer(BridgeObject* bridge, int id) : bridge_(bridge), id_(id) {}
  // Sends the answer if the bridge still exists (its page may be gone).
  void operator()(const Result<Json>& result) const { send(answerText(result)); }
  // Sends an answer already formatted by answerText.
  void send(const QString& answer) const;

 private:
  QPointer<BridgeObject> bridge_;
  int id_;
};

using CommandHandler = Result<Json> (*)(CommandCall& call, const Json& args);
// Answers at once with a result that is JSON text already (a stored list of
// thousands of records is sent as it is kept, never parsed to be sent).
using TextHandler = Result<std::string> (*)(CommandCall& call, const Json& args);
using DeferredHandler = void (*)(CommandCall& call, Json args, LaterAnswer answer);

struct CommandEntry {
  std::string_view name;
  // Least privilege: the overlay and the pill render model output, so a
  // command is the main page's alone unless its entry names them.
  unsigned windows = kMainWindow;
  // Exactly one of the three is set.
  CommandHandler handler = nullptr;
  DeferredHandler deferred = nullptr;
  TextHandler text = nullptr;
};

std::span<const CommandEntry> commandTable();
const CommandEntry* findCommandEntry(std::string_view name);

}  // namespace corvane
