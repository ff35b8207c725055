/*
 * Plays a notification server on a private bus, with the test acting as the user. Calls from the
 * app are kept in two places: shown_ logs every Notify in order, and open_ holds the latest
 * content of each id still on display. Closing removes an id from open_ and emits a signal, and a
 * second connection can send a signal without owning the service name.
 */
#include "support/app/fake_notifications.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace quv::test {

FakeNotificationServer::FakeNotificationServer(const PrivateBus& bus)
    : server_(bus.connect(QStringLiteral("fake-notifications"))),
      impostor_(bus.connect(QStringLiteral("notifications-impostor"))) {
  // The name is taken last, once the object can answer. Signals are exported as well, so that the
  // emits below go out on the bus.
  ready_ = server_.isConnected() &&
           server_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           server_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
  // A replaces_id naming an open notification keeps that id; any other gets a new one.
  const uint id = replaces != 0 && open_.contains(replaces) ? replaces : next_++;
  Shown shown{id, replaces, app, summary, body, actions, hints};
  shown_.push_back(shown);
  open_[id] = shown;
  return id;
}

// An id that is not open emits nothing, so closing twice gives one signal. Reason 3 is the
// protocol's code for a close by call, and dismiss() uses 2, a dismissal by the user.
void FakeNotificationServer::CloseNotification(uint id) {
  if (open_.erase(id) > 0) emit NotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

// Qt sends the return value and the three reference parameters as the reply's four outputs, with
// the returned name first.
QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
  vendor = QStringLiteral("quv tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("fake-notifications");
}

// Draws from the same counter as Notify, so the ids cannot collide, but leaves shown_ alone: that
// log holds only what came in over the bus.
uint FakeNotificationServer::showForeign(const QString& summary) {
  const uint id = next_++;
  open_[id] = Shown{id, 0, QStringLiteral("another program"), summary, {}, {}};
  return id;
}

// Sent without looking in open_, so a test can also invoke an action on an id that is closed or
// belongs to another program.
void FakeNotificationServer::invoke(uint id, const QString& action) { emit ActionInvoked(id, action); }

void FakeNotificationServer::dismiss(uint id) {
  if (open_.erase(id) > 0) emit NotificationClosed(id, 2);
}

void FakeNotificationServer::impostorInvoke(uint id, const QString& action) {
  auto message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                            QStringLiteral("org.freedesktop.Notifications"),
                                            QStringLiteral("ActionInvoked"));
  message << id << action;
  impostor_.send(message);
  // This call waits for the bus to answer, and the bus handles one connection's messages in order,
  // so the signal has been passed on by the time it returns.
  impostor_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
}

}  // namespace quv::test
