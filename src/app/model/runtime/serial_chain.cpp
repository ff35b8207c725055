/*
 * Operations wait in a queue that one drain coroutine empties; the first enqueue posts the drain,
 * later ones only add to its queue.
 */
#include "app/model/runtime/serial_chain.h"

#include <QtCore/QPointer>

#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

void SerialChain::enqueue(Operation operation) {
  QUV_REQUIRE_MAIN_THREAD();
  queued_.push_back(std::move(operation));
  if (running_) return;
  running_ = true;
  QPointer self(this);
  postToMain(this, [self] {
    if (self) self->drain();
  });
}

QCoro::Task<> SerialChain::drain() {
  QPointer self(this);
  while (!queued_.empty()) {
    Operation next = std::move(queued_.front());
    queued_.pop_front();
    co_await next();
    // The chain may be destroyed while an operation is suspended, so no member is touched before
    // this check.
    if (!self) co_return;
  }
  running_ = false;
}

}  // namespace quv::app
