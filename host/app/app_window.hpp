#pragma once
// The three windows and their pages. Each window hosts one page and its own
// bridge object; the page may never leave the app's origin.
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <optional>

namespace corvane {

class BridgeObject;

struct WindowSettings {
  QString label;
  QString page;
  QString title;
  QSize size;
  std::optional<QSize> minimumSize;
  bool resizable = true;
  bool transparent = false;
  bool visible = true;
  bool focusable = true;
  bool alwaysOnTop = false;
  bool inTaskbar = true;
};

// Origins allowed to use the bridge and to be navigated to: the app's own,
// plus the development server when one is configured.
struct OriginPolicy {
  QString appOrigin;
  QString devOrigin;  // empty when pages come from the binary
  bool allows(const QUrl& url) const;
};

class WebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  WebPage(QWebEngineProfile* profile, const OriginPolicy& policy, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  const OriginPolicy& policy_;
};

// The file chooser's filter for an <input type=file> accept list: ".json"
// becomes "JSON files (*.json)", a media type its file patterns; empty for
// an input that accepts anything.
QString fileChooserFilter(const QStringList& accepted);

// Opens an address in the user's browser or mail program: http, https and
// mailto only. Returns false for anything else.
bool openExternally(const QUrl& url);

class AppWindow : public QWebEngineView {
  Q_OBJECT
 public:
  AppWindow(const WindowSettings& settings, QWebEngineProfile* profile, const OriginPolicy& policy);

  const QString& label() const { return settings_.label; }
  const WindowSettings& settings() const { return settings_; }
  WebPage* webPage() const { return page_; }
  BridgeObject* bridge() const { return bridge_; }
  void setBridge(BridgeObject* bridge) { bridge_ = bridge; }
  // Lets the next close through (application exit).
  void setQuitting() { quitting_ = true; }
  // Loads the window's page.
  void load(const QUrl& url);
  // Loads the page again after its renderer ended (UI thread; the load
  // starts from the event loop).
  void reloadPage();
  // The page's renderer ended other than normally (not at exit); the
  // renderer's process id, 0 when it was never known. Whoever set this
  // decides whether to reloadPage(). UI thread.
  std::function<void(qint64 rendererPid)> onRendererEnded;
  // Window moved/resized notifications go to this window's page.
  std::function<void(const char* event, int a, int b)> onGeometryEvent;
  // Shown (true) or hidden (false); UI thread.
  std::function<void(bool shown)> onVisibilityChanged;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  WindowSettings settings_;
  WebPage* page_;
  BridgeObject* bridge_ = nullptr;
  bool quitting_ = false;
  QUrl pageUrl_;
  qint64 rendererPid_ = 0;  // the last renderer process the page ran in
};

}  // namespace corvane
