// SerialChain: main-thread operations that run one after another in the order they were queued, each
// starting once the one before it has finished; an operation cannot fail, so the chain never stops.
// Operations are functions that start a member coroutine of their owner (never a lambda coroutine).
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>

namespace quv::app {

class SerialChain final : public QObject {
  Q_OBJECT
 public:
  using Operation = std::function<QCoro::Task<>()>;

  explicit SerialChain(QObject* parent = nullptr) : QObject(parent) {}

  // Queues the operation; it starts in a later turn of the event loop at the earliest.
  void enqueue(Operation operation);
  // Nothing queued or running.
  bool idle() const { return !running_ && queued_.empty(); }

 private:
  QCoro::Task<> drain();

  std::deque<Operation> queued_;
  bool running_ = false;
};

}  // namespace quv::app
