#pragma once
// Synthetic keystrokes through the desktop portal's remote desktop
// (org.freedesktop.portal.RemoteDesktop; KDE Plasma and GNOME have it).
// One keyboard session is kept for the program's life: made at start-up
// (CreateSession, SelectDevices for the keyboard with persist_mode 2,
// Start), each stroke then one NotifyKeyboardKeysym call. The desktop asks
// the user's consent once; the restore token it hands back is kept in the
// credential store (account kRestoreTokenAccount) and sent at the next
// start, so later starts need no consent. A token is good for one start:
// the new one from each Start replaces it.
//
// A session the portal closes (Session.Closed, the user revoking it) is made
// again at the next paste with the kept token; that paste waits for it. A
// refused consent is not asked again in this run: pastes fail with a reason
// (the text stays on the clipboard for the user to paste).
//
// UI thread only: the portal's answers arrive through its event loop, and a
// paste that must wait for the session runs that loop until it is up. The
// vault is reached from threads of its own (a Secret Service that hangs
// must not hold the UI thread).
#include <QDBusConnection>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/credential_store.hpp"
#include "platform/key_injector.hpp"
#include "platform/wayland/portal/request.hpp"

namespace corvane {

inline constexpr const char* kRestoreTokenAccount = "portal_restore_token";

class PortalKeyInjector : public QObject, public KeyInjector {
  Q_OBJECT
 public:
  // How long a paste waits for a session that is being made. Long enough for
  // the user to answer the desktop's consent dialog.
  static constexpr int kSessionWaitMs = 30000;

  // UI thread. Starts making the session at once. `credentials` must outlive
  // this object (a vault call still running at the program's end is left
  // behind with it).
  PortalKeyInjector(QDBusConnection bus, CredentialStore& credentials, QObject* parent = nullptr);
  ~PortalKeyInjector() override;

  Status send(const std::vector<KeyStroke>& strokes) override;
  bool terminalsUseShiftedShortcuts() const override { return true; }
  // Types the text one character at a time: the keysym of each character
  // (Latin-1 keysyms are the code point; Return and Tab for line breaks and
  // tabs; 0x01000000 + the code point for every other character).
  Status typeText(const std::string& utf8) override;

  enum class State { Idle, Starting, Ready, Refused };
  State state() const { return state_; }

 private slots:
  void onSessionClosed(const QDBusMessage& message);

 private:
  void readKeptToken();
  void keepToken(std::string token);
  void startSession();
  void selectDevices();
  void start();
  void fail(const std::string& reason, State next);
  // Waits for the session (making one first when none is up); an error when
  // it cannot be had.
  Status ensureSession();
  Status sendKeysyms(const std::vector<std::pair<uint32_t, bool>>& keys);

  PortalRequests requests_;
  CredentialStore& credentials_;
  State state_ = State::Idle;
  QString session_;
  std::string problem_;  // why the last attempt ended without a session
  // The restore token: read from the vault once, then the one each Start gave.
  QString token_;
  bool tokenRead_ = false;
  bool devicesWaitForToken_ = false;  // a session waits for the read to finish
  struct VaultWrites {
    std::mutex mu;
    std::uint64_t written = 0;
    std::atomic<std::uint64_t> posted{0};
  };
  std::shared_ptr<VaultWrites> vaultWrites_ = std::make_shared<VaultWrites>();
};

}  // namespace corvane
