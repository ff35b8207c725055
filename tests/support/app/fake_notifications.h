// A fake notification server on a private bus: owns org.freedesktop.Notifications and serves the
// protocol's calls (Notify with replaces_id and actions, CloseNotification, GetCapabilities,
// GetServerInformation), keeping what it was shown; the test makes it send ActionInvoked and
// NotificationClosed as a desktop does, also for ids of other programs, and a peer that sends ActionInvoked
// without owning the name.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusContext>

#include <map>
#include <vector>

#include "support/app/fake_logind.h"

namespace quv::test {

class FakeNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Shown {
    uint id = 0;
    uint replaces = 0;
    QString app;
    QString summary;
    QString body;
    QStringList actions;  // key, label, key, label, …
    QVariantMap hints;
  };

  explicit FakeNotificationServer(const PrivateBus& bus);
  bool ready() const { return ready_; }
  const std::vector<Shown>& shown() const { return shown_; }
  bool isOpen(uint id) const { return open_.contains(id); }

  // A notification another program showed: its id, from the same counter.
  uint showForeign(const QString& summary);
  void invoke(uint id, const QString& action);
  // Closed by the user (reason 2).
  void dismiss(uint id);
  // ActionInvoked from a peer that does not own the name; returns once the bus passed it on.
  void impostorInvoke(uint id, const QString& action);

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  QDBusConnection server_;
  QDBusConnection impostor_;
  bool ready_ = false;
  uint next_ = 1;
  std::vector<Shown> shown_;
  std::map<uint, Shown> open_;
};

}  // namespace quv::test
