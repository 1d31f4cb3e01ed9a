#pragma once
// Serves the built pages from the binary under corvane://corvane.localhost/,
// each HTML page carrying the content security policy.
#include <QWebEngineUrlSchemeHandler>

namespace corvane {

// Must run before the QApplication exists.
void registerPageScheme();

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageSchemeHandler(QString csp, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), csp_(std::move(csp)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString csp_;
};

}  // namespace corvane
