// The system clipboard's text, and how often the application we pasted into
// has read it (clipboard_reads.hpp). UI thread.
#include <QClipboard>
#include <QGuiApplication>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"

namespace corvane::commands {

// The platform's clipboard where it has one of its own (a Wayland session),
// else the toolkit's.
Result<Json> clipboardReadText(CommandCall& call, const Json&) {
  if (ClipboardText* clipboard = call.host.platform().clipboardText.get()) {
    const auto text = clipboard->read();
    return text ? Json(*text) : Json(nullptr);
  }
  const QString text = QGuiApplication::clipboard()->text();
  return text.isNull() ? Json(nullptr) : Json(text.toStdString());
}

Status putClipboardText(CommandCall& call, const std::string& text, bool primary) {
  if (ClipboardText* clipboard = call.host.platform().clipboardText.get()) {
    if (auto written = clipboard->write(text); !written) return Error{written.error()};
  } else {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  }
  QClipboard* toolkit = QGuiApplication::clipboard();
  if (primary && toolkit->supportsSelection())
    toolkit->setText(QString::fromStdString(text), QClipboard::Selection);
  call.host.platform().clipboardReads->reset();
  return okStatus();
}

Result<Json> clipboardWriteText(CommandCall& call, const Json& args) {
  return nullOr(putClipboardText(call, args["text"].get_ref<const std::string&>(), false));
}

// -1: this window system does not tell us about reads.
Result<Json> clipboardReadCount(CommandCall& call, const Json&) {
  return Json(call.host.platform().clipboardReads->reads());
}

// The PRIMARY selection's text (null when it holds none) and whether the
// application in front owns it; `available` is false where this desktop has
// no PRIMARY to ask about.
Result<Json> primarySelection(CommandCall& call, const Json&) {
  PrimarySelection* owner = call.host.platform().primarySelection.get();
  QClipboard* toolkit = QGuiApplication::clipboard();
  if (!owner || !toolkit->supportsSelection())
    return Json{{"available", false}, {"text", nullptr}, {"fromFront", false}};
  const QString text = toolkit->text(QClipboard::Selection);
  return Json{{"available", true},
              {"text", text.isNull() ? Json(nullptr) : Json(text.toStdString())},
              {"fromFront", owner->ownedByFrontWindow()}};
}

// Puts a text back in PRIMARY (after a Shift+Insert paste); the clipboard
// and the read counter are left alone.
Result<Json> primaryWriteText(CommandCall& call, const Json& args) {
  QClipboard* toolkit = QGuiApplication::clipboard();
  if (!call.host.platform().primarySelection || !toolkit->supportsSelection())
    return Error{"There is no PRIMARY selection on this desktop"};
  toolkit->setText(QString::fromStdString(args["text"].get_ref<const std::string&>()), QClipboard::Selection);
  return Json(nullptr);
}

}  // namespace corvane::commands
