#pragma once
// Serves the built pages from the binary under corvane://corvane.localhost/,
// each HTML page carrying the content security policy and, as its first
// script, the bridge bootstrap (served as kBridgeScriptPath). The engine
// also injects the bootstrap into every document, but a renderer that
// replaces a dead one shared by several pages gets those injected scripts
// for only some of them; the page's own script tag does not depend on it.
#include <QWebEngineUrlSchemeHandler>

namespace corvane {

inline constexpr const char* kBridgeScriptPath = "/corvane-bridge.js";

// Must run before the QApplication exists.
void registerPageScheme();

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageSchemeHandler(QString csp, QByteArray bridgeScript, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), csp_(std::move(csp)), bridgeScript_(std::move(bridgeScript)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString csp_;
  QByteArray bridgeScript_;
};

}  // namespace corvane
