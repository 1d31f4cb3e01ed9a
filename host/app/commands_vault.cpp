// The credential vault commands: checked on the UI thread, run on the vault
// thread, answered on the UI thread. The host's copies of a secret (argument
// text, parsed arguments, answer) are zeroed once the answer is sent.
#include <QMetaObject>
#include <QPointer>

#include "app/bridge.hpp"
#include "app/host.hpp"
#include "core/credential_limits.hpp"
#include "core/secure_zero.hpp"

namespace corvane {
namespace {

// Zeroes the strings of a flat value (an argument object or an answer).
void wipeJson(Json& value) {
  if (value.is_string()) secureZero(value.get_ref<std::string&>());
  if (value.is_object())
    for (auto& [key, item] : value.items())
      if (item.is_string()) secureZero(item.get_ref<std::string&>());
}

}  // namespace

void wipeIfOwned(QString& text) {
  if (text.isDetached()) secureZero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

// Vault thread (or the UI thread in a direct run()).
Result<Json> Host::runVaultCommand(CredentialStore& store, const std::string& name, const Json& args) {
  const std::string account = args["account"].get<std::string>();
  if (name == "secret_get") {
    if (auto limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
    auto secret = store.get(account);
    if (!secret) return Error{secret.error()};
    if (!secret.value()) return Json(nullptr);
    Json out(std::move(*secret.value()));
    secureZero(*secret.value());
    return out;
  }
  if (name == "secret_set") {
    const std::string& secret = args["secret"].get_ref<const std::string&>();
    if (auto limits = checkCredentialLimits(account, secret); !limits) return Error{limits.error()};
    if (auto done = store.set(account, secret); !done) return Error{done.error()};
    return Json(nullptr);
  }
  if (name == "secret_delete") {
    if (auto limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
    if (auto done = store.remove(account); !done) return Error{done.error()};
    return Json(nullptr);
  }
  return Error{"command " + name + " not found"};
}

Result<BridgeObject*> Host::deferralBridge(AppWindow& caller, const CommandSpec& entry, const Json& args) {
  if (auto allowed = checkCaller(entry, caller.label().toStdString()); !allowed)
    return Error{allowed.error()};
  if (auto checked = checkArguments(entry, args); !checked) return Error{checked.error()};
  BridgeObject* bridge = caller.bridge();
  if (!bridge) return Error{"the calling window has no bridge"};
  return bridge;
}

QString Host::deferVaultCommand(AppWindow& caller, const CommandSpec& entry, Json args) {
  const auto refuse = [&](const std::string& text) {
    wipeJson(args);
    return QString::fromStdString(Json{{"err", text}}.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  auto checked = deferralBridge(caller, entry, args);
  if (!checked) return refuse(checked.error());
  BridgeObject* bridge = checked.value();

  const int id = bridge->reserveReply();
  vault_.post([liveness = liveness_, store = platform_.credentials.get(), name = std::string(entry.name),
               args = std::move(args), bridge = QPointer<BridgeObject>(bridge), id]() mutable {
    Result<Json> result = runVaultCommand(*store, name, args);
    wipeJson(args);
    Json reply = result.ok() ? Json{{"ok", result.value()}} : Json{{"err", result.error()}};
    std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (result.ok()) wipeJson(result.value());
    if (reply.contains("ok")) wipeJson(reply["ok"]);
    QString answer = QString::fromStdString(text);
    secureZero(text);
    std::lock_guard lock(liveness->mu);
    if (!liveness->host) {
      wipeIfOwned(answer);
      return;
    }
    QMetaObject::invokeMethod(
        liveness->host,
        [bridge, id, answer = std::move(answer)]() mutable {
          if (bridge) bridge->answerLater(id, answer);
          wipeIfOwned(answer);
        },
        Qt::QueuedConnection);
  });
  return QString::fromStdString(Json{{"pending", id}}.dump());
}

}  // namespace corvane
