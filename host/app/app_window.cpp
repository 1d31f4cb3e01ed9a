#include "app/app_window.hpp"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHideEvent>
#include <QMimeDatabase>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <utility>

#include "app/downloads.hpp"

namespace corvane {

bool OriginPolicy::allows(const QUrl& url) const {
  if (!url.isValid()) return false;
  const QString origin =
      url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
          .toString(QUrl::StripTrailingSlash);
  return origin == appOrigin || (!devOrigin.isEmpty() && origin == devOrigin);
}

bool openExternally(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  return QDesktopServices::openUrl(url);
}

QString fileChooserFilter(const QStringList& accepted) {
  QStringList patterns;
  QMimeDatabase mimes;
  for (const QString& entry : accepted) {
    if (entry.startsWith('.'))
      patterns << "*" + entry.toLower();
    else if (const QMimeType type = mimes.mimeTypeForName(entry); type.isValid())
      patterns << type.globPatterns();
  }
  patterns.removeDuplicates();
  if (patterns.isEmpty()) return {};
  const QString label = patterns.size() == 1 && patterns.front().startsWith("*.")
                            ? patterns.front().mid(2).toUpper() + " files"
                            : QStringLiteral("Accepted files");
  return label + " (" + patterns.join(' ') + ")";
}

WebPage::WebPage(QWebEngineProfile* profile, const OriginPolicy& policy, QObject* parent)
    : QWebEnginePage(profile, parent), policy_(policy) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (policy_.allows(url)) return true;
  // A plain link to the web opens in the user's browser instead.
  if (type == NavigationTypeLinkClicked && isMainFrame) openExternally(url);
  return false;
}

// Pages opened "in a new window" (target=_blank, Ctrl/Shift-click,
// window.open) never get a view of their own: the first address such a page
// is sent to goes to the default browser, then the page is dropped.
QWebEnginePage* WebPage::createWindow(WebWindowType) {
  auto* catcher = new QWebEnginePage(profile(), this);
  connect(catcher, &QWebEnginePage::urlChanged, catcher, [catcher](const QUrl& url) {
    if (!url.isEmpty() && url.scheme() != "about") openExternally(url);
    catcher->deleteLater();
  });
  QTimer::singleShot(10000, catcher, &QObject::deleteLater);
  return catcher;
}

// A single file starts in the download folder, where the page's own exports
// land; other modes keep the engine's default chooser.
QStringList WebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                 const QStringList& acceptedMimeTypes) {
  if (mode != FileSelectOpen) return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
  const QString file = QFileDialog::getOpenFileName(qobject_cast<QWidget*>(parent()), QString(),
                                                    downloadFolder(), fileChooserFilter(acceptedMimeTypes));
  return file.isEmpty() ? QStringList{} : QStringList{file};
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) {
  // Page console output stays in the page (it can carry user text); read it
  // through the remote debugging port when needed.
}

AppWindow::AppWindow(const WindowSettings& settings, QWebEngineProfile* profile, const OriginPolicy& policy)
    : settings_(settings), page_(new WebPage(profile, policy, this)) {
  setPage(page_);
  setWindowTitle(settings.title);
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if (settings.alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (!settings.inTaskbar) flags |= Qt::Tool;
  if (!settings.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
  setWindowFlags(flags);
  if (!settings.focusable) setAttribute(Qt::WA_ShowWithoutActivating);
  resize(settings.size);
  if (settings.minimumSize) setMinimumSize(*settings.minimumSize);
  if (!settings.resizable) setFixedSize(settings.size);
  if (settings.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    page_->setBackgroundColor(Qt::transparent);
  }
  // A renderer that died (out of memory, killed) leaves a dead page that
  // still receives hotkeys: onRendererEnded decides whether to load it
  // again. The renderer's process id is remembered while it runs (read at
  // each load too: the engine does not always signal it), since the page no
  // longer knows it when the end is reported; a renderer that ends before
  // its page loaded is reported as unknown (0), never as the one before.
  const auto rememberRenderer = [this] {
    if (const qint64 pid = page_->renderProcessPid(); pid != 0) rendererPid_ = pid;
  };
  connect(page_, &QWebEnginePage::renderProcessPidChanged, this, rememberRenderer);
  connect(page_, &QWebEnginePage::loadFinished, this, rememberRenderer);
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (quitting_ || status == QWebEnginePage::NormalTerminationStatus) return;
            if (onRendererEnded) onRendererEnded(std::exchange(rendererPid_, 0));
          });
}

void AppWindow::reloadPage() {
  // The new renderer does not get the profile's scripts again (the bridge
  // bootstrap among them): give them to the page itself. The bootstrap
  // guards against running twice.
  if (page_->scripts().isEmpty())
    for (const QWebEngineScript& script : page_->profile()->scripts()->toList()) page_->scripts().insert(script);
  QTimer::singleShot(0, this, [this] {
    if (!quitting_ && !pageUrl_.isEmpty()) page_->load(pageUrl_);
  });
}

void AppWindow::load(const QUrl& url) {
  pageUrl_ = url;
  page_->load(url);
}

void AppWindow::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  event->ignore();
  if (settings_.label != "pill") hide();
}

void AppWindow::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  if (onVisibilityChanged) onVisibilityChanged(true);
}

void AppWindow::hideEvent(QHideEvent* event) {
  QWebEngineView::hideEvent(event);
  if (onVisibilityChanged) onVisibilityChanged(false);
}

void AppWindow::moveEvent(QMoveEvent* event) {
  QWebEngineView::moveEvent(event);
  if (onGeometryEvent) onGeometryEvent("window-moved", event->pos().x(), event->pos().y());
}

void AppWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  if (onGeometryEvent) onGeometryEvent("window-resized", event->size().width(), event->size().height());
}

}  // namespace corvane
