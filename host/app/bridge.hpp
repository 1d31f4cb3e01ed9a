#pragma once
// The object each page reaches through the web channel. One per window; the
// composition root binds it to its window, so commands act on "the calling
// window". Everything it sends to the page, events and the answers of
// commands that reply later alike, goes only to a page on one of the app's
// own origins, checked at the moment of sending.
#include <QObject>
#include <QString>
#include <functional>

namespace corvane {

class BridgeObject : public QObject {
  Q_OBJECT
 public:
  // Runs a command for this bridge's window and answers {"ok": result} or {"err": text}.
  using Handler = std::function<QString(const QString& name, const QString& args)>;
  // Where the window's page is now: on one of the app's origins, elsewhere,
  // or gone (no page).
  enum class PageReach { Ours, Foreign, Gone };
  using PageCheck = std::function<PageReach()>;
  BridgeObject(Handler handler, PageCheck page, QObject* parent = nullptr);

  // UI thread. Delivers an event to this window's page if the page is on an
  // allowed origin; a page elsewhere gets nothing, which is not a failure.
  // False when the page cannot be reached.
  bool deliver(const QString& name, const QString& payloadJson);

  // UI thread. A command that answers later (a vault call, a store save)
  // replies at once with {"pending": id}; its answer follows through
  // answerLater, under the same origin check as an event. False when the
  // answer was not sent (the page left the app's origins or is gone).
  int reserveReply() { return ++lastReplyId_; }
  bool answerLater(int id, const QString& answer);

 public slots:
  // Called by the page (UI thread, in arrival order).
  QString invoke(const QString& name, const QString& argsJson);

 signals:
  void event(const QString& name, const QString& payloadJson);
  void answered(int id, const QString& answer);

 private:
  Handler handler_;
  PageCheck page_;
  int lastReplyId_ = 0;
};

// JavaScript run in every page before its own scripts: the web channel
// client, the page configuration and window.__corvane (invoke/listen).
QString bridgeBootstrapScript(const QString& configJson);

}  // namespace corvane
