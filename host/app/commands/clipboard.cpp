// The system clipboard's text, and how often the application we pasted into
// has read it (clipboard_reads.hpp). UI thread.
#include <QClipboard>
#include <QGuiApplication>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {

Result<Json> clipboardReadText(CommandCall&, const Json&) {
  const QString text = QGuiApplication::clipboard()->text();
  return text.isNull() ? Json(nullptr) : Json(text.toStdString());
}

Result<Json> clipboardWriteText(CommandCall& call, const Json& args) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(args["text"].get<std::string>()));
  call.host.platform().clipboardReads->reset();
  return Json(nullptr);
}

// -1: this window system does not tell us about reads.
Result<Json> clipboardReadCount(CommandCall& call, const Json&) {
  return Json(call.host.platform().clipboardReads->reads());
}

}  // namespace corvane::commands
