#pragma once
// Runs a function on the UI thread from another thread and waits for its
// answer, but never forever: a UI thread that has stopped answering (during
// shutdown, say) yields `fallback` after the time-out instead of a deadlock.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

namespace corvane {

template <class T, class F>
T callOnUi(QObject* context, F fn, T fallback,
           std::chrono::milliseconds timeout = std::chrono::milliseconds(500)) {
  if (QThread::currentThread() == context->thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  QMetaObject::invokeMethod(
      context, [promise, fn]() mutable { promise->set_value(fn()); }, Qt::QueuedConnection);
  if (future.wait_for(timeout) != std::future_status::ready) return fallback;
  return future.get();
}

// Fire-and-forget on the UI thread, in the order of the calls.
template <class F>
void postToUi(QObject* context, F fn) {
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace corvane
