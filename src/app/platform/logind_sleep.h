// Sleep and wake from logind: its PrepareForSleep(bool) signal on the system bus, reported to the model's Power
// object. Tests hand in a private bus where a fake logind sends the signal.
#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include "app/model/runtime/desktop_state.h"

namespace quv::app {

class LogindSleep : public QObject {
  Q_OBJECT
 public:
  LogindSleep(Power& power, QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
  // Whether the bus took the subscription (false without a system bus: sleep then goes unnoticed).
  bool listening() const { return listening_; }

 private slots:
  void prepareForSleep(bool sleeping);

 private:
  Power& power_;
  bool listening_ = false;
};

}  // namespace quv::app
