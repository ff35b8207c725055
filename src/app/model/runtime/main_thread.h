// The GUI thread as an executor: posting work to Qt's event loop, and the check that code runs on it.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <utility>

namespace quv::app {

// True on the thread of the QCoreApplication (false when there is none).
bool isMainThread();

// Aborts with `where` named when called off the main thread: the model's state is main-thread only.
void requireMainThread(const char* where);

// Runs `fn` on the main thread in a later turn of its event loop, from any thread. With a `context`, the call
// is dropped when the context is destroyed first. Work posted from one thread runs in the order posted.
template <class F>
void postToMain(QObject* context, F&& fn) {
  QObject* target = context != nullptr ? context : QCoreApplication::instance();
  QMetaObject::invokeMethod(target, std::forward<F>(fn), Qt::QueuedConnection);
}
template <class F>
void postToMain(F&& fn) {
  postToMain(nullptr, std::forward<F>(fn));
}

}  // namespace quv::app

#define QUV_REQUIRE_MAIN_THREAD() ::quv::app::requireMainThread(__func__)
