/*
 * The main thread is the one the QCoreApplication belongs to; while no application object exists,
 * requireMainThread() aborts on every thread.
 */
#include "app/model/runtime/main_thread.h"

#include <QtCore/QtGlobal>

namespace quv::app {

bool isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void requireMainThread(const char* where) {
  if (!isMainThread()) qFatal("%s: called off the main thread", where);
}

}  // namespace quv::app
