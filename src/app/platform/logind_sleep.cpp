#include "app/platform/logind_sleep.h"

namespace quv::app {

LogindSleep::LogindSleep(Power& power, QDBusConnection bus, QObject* parent) : QObject(parent), power_(power) {
  // Only the name logind owns may send it: a signal from another peer on the bus is not taken for logind's.
  listening_ = bus.isConnected() &&
               bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
}

void LogindSleep::prepareForSleep(bool sleeping) { power_.report(sleeping); }

}  // namespace quv::app
