#include "support/app/fake_logind.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace quv::test {

PrivateBus::PrivateBus() {
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted(30'000)) {
    problem_ = "dbus-daemon did not start (scripts/setup installs dbus)";
    return;
  }
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(30'000)) {
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address_.isEmpty()) problem_ = "dbus-daemon printed no address";
}

PrivateBus::~PrivateBus() {
  for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  daemon_.terminate();
  if (!daemon_.waitForFinished(30'000)) daemon_.kill();
}

QDBusConnection PrivateBus::connect(const QString& name) const {
  // Qt keeps named connections process-wide: the name is this bus's own, and the connection is let go with
  // the bus, so a later bus in the same process never gets a connection to a daemon that has gone.
  const QString own = name + QLatin1Char('@') + address_;
  if (!names_.contains(own)) names_.append(own);
  return QDBusConnection::connectToBus(address_, own);
}

namespace {
QDBusMessage prepareForSleepSignal(bool sleeping) {
  auto message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                            QStringLiteral("org.freedesktop.login1.Manager"),
                                            QStringLiteral("PrepareForSleep"));
  message << sleeping;
  return message;
}
}  // namespace

FakeLogind::FakeLogind(const PrivateBus& bus)
    : logind_(bus.connect(QStringLiteral("fake-logind"))), impostor_(bus.connect(QStringLiteral("impostor"))) {
  owns_ = logind_.isConnected() && logind_.registerService(QStringLiteral("org.freedesktop.login1"));
}

void FakeLogind::prepareForSleep(bool sleeping) { logind_.send(prepareForSleepSignal(sleeping)); }

void FakeLogind::impostorPrepareForSleep(bool sleeping) {
  impostor_.send(prepareForSleepSignal(sleeping));
  // A call to the bus after it: the bus has passed the signal on before it answers, so whatever logind sends
  // next reaches the app after the impostor's signal.
  impostor_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
}

}  // namespace quv::test
