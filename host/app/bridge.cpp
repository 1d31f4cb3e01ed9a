#include "app/bridge.hpp"

#include <QFile>

namespace corvane {

BridgeObject::BridgeObject(Handler handler, PageCheck page, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), page_(std::move(page)) {}

QString BridgeObject::invoke(const QString& name, const QString& argsJson) { return handler_(name, argsJson); }

bool BridgeObject::deliver(const QString& name, const QString& payloadJson) {
  const PageReach reach = page_();
  if (reach == PageReach::Gone) return false;
  if (reach == PageReach::Ours) emit event(name, payloadJson);
  return true;
}

bool BridgeObject::answerLater(int id, const QString& answer) {
  if (page_() != PageReach::Ours) return false;
  emit answered(id, answer);
  return true;
}

QString bridgeBootstrapScript(const QString& configJson) {
  QFile channel(":/qtwebchannel/qwebchannel.js");
  channel.open(QIODevice::ReadOnly);
  const QString channelJs = QString::fromUtf8(channel.readAll());
  // The channel object is created lazily: qt.webChannelTransport appears a
  // moment after the document is created.
  static const char* bootstrap = R"JS(
(function () {
  if (window.__corvane) return;
  window.__corvaneConfig = %CONFIG%;
  var listeners = new Map();
  // Answers of commands that reply later, by id; one may come before the
  // call's own {"pending": id} reply has been read.
  var waiting = new Map();
  var early = new Map();
  var ready = null;
  function channel() {
    if (ready) return ready;
    ready = new Promise(function (resolve) {
      (function attempt() {
        if (!(window.qt && qt.webChannelTransport)) { setTimeout(attempt, 5); return; }
        new QWebChannel(qt.webChannelTransport, function (ch) {
          var bridge = ch.objects.corvane;
          bridge.event.connect(function (name, payload) {
            var set = listeners.get(name);
            if (!set) return;
            var value = JSON.parse(payload);
            Array.from(set).forEach(function (cb) {
              try { cb(value); } catch (e) { console.error(e); }
            });
          });
          bridge.answered.connect(function (id, answer) {
            var settle = waiting.get(id);
            if (settle) { waiting.delete(id); settle(answer); } else early.set(id, answer);
          });
          resolve(bridge);
        });
      })();
    });
    return ready;
  }
  Object.defineProperty(window, '__corvane', { configurable: false, writable: false, value: Object.freeze({
    invoke: function (command, args) {
      var payload = JSON.stringify(args === undefined ? {} : args);
      return channel().then(function (bridge) {
        return new Promise(function (resolve, reject) {
          function settle(answer) {
            var reply = JSON.parse(answer);
            if (Object.prototype.hasOwnProperty.call(reply, 'err')) reject(reply.err);
            else resolve(reply.ok);
          }
          bridge.invoke(command, payload, function (answer) {
            var reply = JSON.parse(answer);
            if (!Object.prototype.hasOwnProperty.call(reply, 'pending')) { settle(answer); return; }
            if (early.has(reply.pending)) {
              var later = early.get(reply.pending);
              early.delete(reply.pending);
              settle(later);
            } else {
              waiting.set(reply.pending, settle);
            }
          });
        });
      });
    },
    listen: function (name, cb) {
      var set = listeners.get(name);
      if (!set) { set = new Set(); listeners.set(name, set); }
      set.add(cb);
      return channel().then(function () {
        return function () { set.delete(cb); };
      });
    }
  })});
  channel();
})();
)JS";
  return channelJs + QString::fromUtf8(bootstrap).replace("%CONFIG%", configJson);
}

}  // namespace corvane
