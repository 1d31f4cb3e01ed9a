#include "app/page_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/app_config.hpp"
#include "core/origin.hpp"

namespace corvane {

void registerPageScheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), kAppScheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

QByteArray mimeFor(const QString& path) {
  if (path.endsWith(".html")) return "text/html";
  if (path.endsWith(".js") || path.endsWith(".mjs")) return "text/javascript";
  if (path.endsWith(".css")) return "text/css";
  if (path.endsWith(".svg")) return "image/svg+xml";
  if (path.endsWith(".woff2")) return "font/woff2";
  if (path.endsWith(".woff")) return "font/woff";
  if (path.endsWith(".ttf")) return "font/ttf";
  if (path.endsWith(".json")) return "application/json";
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
}

}  // namespace

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QString::fromUtf8(kAppHost.data(), kAppHost.size())) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  QString path = url.path(QUrl::FullyDecoded);
  if (path.isEmpty() || path == "/") path = "/index.html";
  // Resource paths are looked up literally; ".." has no meaning there, but
  // refuse it anyway so nothing outside the page tree is ever named.
  if (path.contains("..")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (path == QLatin1String(kConnectorPath)) {
    const QString policy = QString::fromStdString(connectorPolicy(connectorOrigin_.toStdString()));
    auto* buffer = new QBuffer(job);
    buffer->setData("<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"" +
                    policy.toHtmlEscaped().toUtf8() + "\"></head><body></body></html>");
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
    return;
  }
  if (path == QLatin1String(kBridgeScriptPath)) {
    auto* buffer = new QBuffer(job);
    buffer->setData(bridgeScript_);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/javascript", buffer);
    return;
  }
  QFile file(":/pages" + path);
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray body = file.readAll();
  const QByteArray mime = mimeFor(path);
  if (mime == "text/html") {
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            csp_.toHtmlEscaped().toUtf8() + "\"><script src=\"" + kBridgeScriptPath +
                            "\"></script>";
    const int head = body.indexOf("<head>");
    if (head >= 0)
      body.insert(head + 6, meta);
    else
      body.prepend(meta);
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(mime, buffer);
}

}  // namespace corvane
