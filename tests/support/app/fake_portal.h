// A fake xdg-desktop-portal on a private bus: owns org.freedesktop.portal.Desktop and serves the Settings
// interface's Read and ReadOne for the appearance's "color-scheme" (an error for any other key, as the portal
// answers), sending SettingChanged when the test changes the value; and a peer that sends the same signal
// without owning the name.
#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusVariant>

#include "support/app/fake_logind.h"

namespace quv::test {

class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  // 0 no preference, 1 prefers dark, 2 prefers light.
  FakePortal(const PrivateBus& bus, uint colorScheme);
  bool ready() const { return ready_; }
  int reads() const { return reads_; }
  void setColorScheme(uint value);
  // SettingChanged from a peer that does not own the portal's name; returns once the bus passed it on.
  void impostorSetColorScheme(uint value);

 public slots:
  QDBusVariant Read(const QString& group, const QString& key);
  QDBusVariant ReadOne(const QString& group, const QString& key);

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  bool known(const QString& group, const QString& key);

  QDBusConnection portal_;
  QDBusConnection impostor_;
  uint colorScheme_;
  bool ready_ = false;
  int reads_ = 0;
};

}  // namespace quv::test
