#pragma once
// The object each page reaches through the web channel. One per window; it
// knows its window, so commands act on "the calling window".
#include <QObject>
#include <QString>
#include <functional>

namespace corvane {

class AppWindow;

class BridgeObject : public QObject {
  Q_OBJECT
 public:
  // Runs a command for `caller` and answers {"ok": result} or {"err": text}.
  using Handler = std::function<QString(AppWindow& caller, const QString& name, const QString& args)>;
  BridgeObject(AppWindow& window, Handler handler, QObject* parent = nullptr);

  // UI thread. Delivers an event to this window's page, if the page is on an
  // allowed origin. False when the page cannot be reached.
  bool deliver(const QString& name, const QString& payloadJson);

  // UI thread. A command that answers later (a vault call) replies at once
  // with {"pending": id}; its answer follows through answerLater.
  int reserveReply() { return ++lastReplyId_; }
  void answerLater(int id, const QString& answer) { emit answered(id, answer); }

 public slots:
  // Called by the page (UI thread, in arrival order).
  QString invoke(const QString& name, const QString& argsJson);

 signals:
  void event(const QString& name, const QString& payloadJson);
  void answered(int id, const QString& answer);

 private:
  AppWindow& window_;
  Handler handler_;
  int lastReplyId_ = 0;
};

// JavaScript run in every page before its own scripts: the web channel
// client, the page configuration and window.__corvane (invoke/listen).
QString bridgeBootstrapScript(const QString& configJson);

}  // namespace corvane
