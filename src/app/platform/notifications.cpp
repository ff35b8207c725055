/*
 * Sends notifications to the desktop's server as D-Bus calls and passes its signals on as the
 * Notifier's own. The set of open ids ties the two together: show() adds an id once the server has
 * answered, and close() and both signal slots ignore an id that is not in the set. An id leaves it
 * when the server reports it closed or a later notification replaces it.
 */
#include "app/platform/notifications.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <qcoro/qcorodbuspendingcall.h>

namespace quv::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("quv");  // also the desktop entry "quv.desktop" the server may show
constexpr int kServerTimeout = -1;  // the server's own expiry

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent) : Notifier(parent), bus_(bus) {
  // Subscribing by the well-known name makes the bus deliver only the signals of that name's owner.
  const bool actions = bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                    SLOT(serverActionInvoked(uint, QString)));
  const bool closes = bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                   SLOT(serverClosed(uint, uint)));
  listening_ = actions && closes;
}

QCoro::Task<std::optional<std::uint32_t>> FreedesktopNotifier::show(Notification notification) {
  QStringList actions;
  // The server takes one flat list, so the pairs (a, A) and (b, B) go out as a, A, b, B.
  for (const auto& [key, label] : notification.actions) actions << key << label;
  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << kAppName << uint{notification.replaces} << QString() << notification.summary << notification.body
       << actions << QVariantMap{{QStringLiteral("desktop-entry"), kAppName}} << kServerTimeout;
  // The notifier may be destroyed while the answer is awaited, so this guard is checked before a
  // member is touched again.
  QPointer<FreedesktopNotifier> self(this);
  const QDBusMessage answer = co_await bus_.asyncCall(call);
  if (!self) co_return std::nullopt;
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) co_return std::nullopt;
  bool ok = false;
  const uint id = answer.arguments().first().toUInt(&ok);
  if (!ok || id == 0) co_return std::nullopt;
  // Erasing comes before inserting: when 7 replaces 7 and the server answers 7, the other order
  // would lose the id.
  if (notification.replaces != 0) open_.erase(notification.replaces);
  open_.insert(id);
  co_return id;
}

void FreedesktopNotifier::close(std::uint32_t id) {
  if (!open_.contains(id)) return;
  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << uint{id};
  // The id stays open until the server's closing signal arrives, which is what makes
  // serverClosed() emit closed().
  bus_.asyncCall(call);
}

void FreedesktopNotifier::serverActionInvoked(uint id, const QString& action) {
  // The server tells every client of every notification's actions: another program's ids are not ours.
  if (open_.contains(id)) emit actionInvoked(id, action);
}

void FreedesktopNotifier::serverClosed(uint id, uint /*reason*/) {
  if (open_.erase(id) > 0) emit closed(id);
}

}  // namespace quv::app
