// Desktop notifications. Notifier is what the views use: show a notification (or replace one by its id) with
// actions, close one, and hear which action the user chose. FreedesktopNotifier speaks
// org.freedesktop.Notifications over D-Bus as the app "quv" with the desktop entry "quv"; tests hand in a
// private bus with a fake server, or a fake notifier.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quv::app {

struct Notification {
  QString summary;
  QString body;
  // Pairs of the action's key (what actionInvoked reports) and its label; the key "default" is the click on
  // the notification itself.
  std::vector<std::pair<QString, QString>> actions;
  // The id of a shown notification this one replaces; 0 shows a new one.
  std::uint32_t replaces = 0;
};

class Notifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The notification's id, none when the desktop did not take it.
  virtual QCoro::Task<std::optional<std::uint32_t>> show(Notification notification) = 0;
  virtual void close(std::uint32_t id) = 0;

 signals:
  // Only for notifications this notifier showed and that are still open.
  void actionInvoked(std::uint32_t id, const QString& action);
  void closed(std::uint32_t id);
};

class FreedesktopNotifier final : public Notifier {
  Q_OBJECT
 public:
  explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  // Whether the bus took the subscriptions to the server's signals.
  bool listening() const { return listening_; }

  QCoro::Task<std::optional<std::uint32_t>> show(Notification notification) override;
  void close(std::uint32_t id) override;

 private slots:
  void serverActionInvoked(uint id, const QString& action);
  void serverClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  bool listening_ = false;
  std::set<std::uint32_t> open_;  // ids shown by us and not yet closed
};

}  // namespace quv::app
