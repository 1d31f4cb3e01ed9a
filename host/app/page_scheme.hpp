#pragma once
// Serves the built pages from the binary under corvane://corvane.localhost/,
// each HTML page carrying the content security policy and, as its first
// script, the bridge bootstrap (served as kBridgeScriptPath). The engine
// also injects the bootstrap into every document, but a renderer that
// replaces a dead one shared by several pages gets those injected scripts
// for only some of them; the page's own script tag does not depend on it.
//
// One more document is served: the custom server connector (kConnectorPath),
// an empty page without the bridge that the main page loads in a hidden
// frame and makes its requests to the user's own OpenAI-compatible server
// through. Its policy admits that server's origin alone, as last set with
// setConnectorOrigin; the main page loads the frame again after a change,
// so a new address is admitted without a restart.
#include <QWebEngineUrlSchemeHandler>

namespace corvane {

inline constexpr const char* kBridgeScriptPath = "/corvane-bridge.js";
inline constexpr const char* kConnectorPath = "/custom-connector.html";

// Must run before the QApplication exists.
void registerPageScheme();

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageSchemeHandler(QString csp, QByteArray bridgeScript, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), csp_(std::move(csp)), bridgeScript_(std::move(bridgeScript)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // UI thread. `origin` was checked (customApiOrigin); "" admits nothing.
  void setConnectorOrigin(const QString& origin) { connectorOrigin_ = origin; }

 private:
  QString csp_;
  QString connectorOrigin_;
  QByteArray bridgeScript_;
};

}  // namespace corvane
