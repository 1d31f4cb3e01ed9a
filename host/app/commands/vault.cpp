// The credential vault: checked on the UI thread, run on the vault thread,
// answered on the UI thread. The host's copies of a secret (parsed
// arguments, answer) are zeroed once the answer is sent.
#include <QMetaObject>

#include "app/commands/handlers.hpp"
#include "app/host.hpp"
#include "core/credential_limits.hpp"
#include "core/secure_zero.hpp"

namespace corvane::commands {
namespace {

using VaultCall = Result<Json> (*)(CredentialStore& store, const Json& args);

Result<Json> get(CredentialStore& store, const Json& args) {
  const std::string account = args["account"].get<std::string>();
  if (auto limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
  auto secret = store.get(account);
  if (!secret) return Error{secret.error()};
  if (!secret.value()) return Json(nullptr);
  Json out(std::move(*secret.value()));
  secureZero(*secret.value());
  return out;
}

Result<Json> set(CredentialStore& store, const Json& args) {
  const std::string account = args["account"].get<std::string>();
  const std::string& secret = args["secret"].get_ref<const std::string&>();
  if (auto limits = checkCredentialLimits(account, secret); !limits) return Error{limits.error()};
  if (auto done = store.set(account, secret); !done) return Error{done.error()};
  return Json(nullptr);
}

Result<Json> remove(CredentialStore& store, const Json& args) {
  const std::string account = args["account"].get<std::string>();
  if (auto limits = checkCredentialLimits(account); !limits) return Error{limits.error()};
  if (auto done = store.remove(account); !done) return Error{done.error()};
  return Json(nullptr);
}

// The job on the vault thread; the answer goes to the UI thread while the
// host lives, and every copy of the secret is zeroed on the way.
void postToVault(CommandCall& call, Json args, LaterAnswer answer, VaultCall run) {
  Host& host = call.host;
  host.vault().post([lifeline = host.lifeline(), store = host.platform().credentials.get(),
                     args = std::move(args), answer, run]() mutable {
    Result<Json> result = run(*store, args);
    wipeJson(args);
    Json reply = result.ok() ? Json{{"ok", result.value()}} : Json{{"err", result.error()}};
    std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (result.ok()) wipeJson(result.value());
    if (reply.contains("ok")) wipeJson(reply["ok"]);
    QString reply16 = QString::fromStdString(text);
    secureZero(text);
    std::lock_guard lock(lifeline->mu);
    if (!lifeline->host) {
      wipeIfOwned(reply16);
      return;
    }
    QMetaObject::invokeMethod(
        lifeline->host,
        [answer, reply16 = std::move(reply16)]() mutable {
          answer.send(reply16);
          wipeIfOwned(reply16);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

void secretGet(CommandCall& call, Json args, LaterAnswer answer) {
  postToVault(call, std::move(args), answer, get);
}

void secretSet(CommandCall& call, Json args, LaterAnswer answer) {
  postToVault(call, std::move(args), answer, set);
}

void secretDelete(CommandCall& call, Json args, LaterAnswer answer) {
  postToVault(call, std::move(args), answer, remove);
}

}  // namespace corvane::commands
