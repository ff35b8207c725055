/*
 * Answers both settings reads from one stored value, which a test can change and broadcast in one
 * call. A second connection sends the same signal but leaves the stored value alone, so a later
 * read still gives the old one.
 */
#include "support/app/fake_portal.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace quv::test {
namespace {
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
}  // namespace

FakePortal::FakePortal(const PrivateBus& bus, uint colorScheme)
    : portal_(bus.connect(QStringLiteral("fake-portal"))),
      impostor_(bus.connect(QStringLiteral("portal-impostor"))),
      colorScheme_(colorScheme) {
  // The object is exported before the name is claimed, so a client that sees the name appear can
  // already call it.
  ready_ = portal_.isConnected() &&
           portal_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           portal_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakePortal::setColorScheme(uint value) {
  colorScheme_ = value;
  emit SettingChanged(kGroup, kKey, QDBusVariant(value));
}

void FakePortal::impostorSetColorScheme(uint value) {
  auto message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                            QStringLiteral("org.freedesktop.portal.Settings"),
                                            QStringLiteral("SettingChanged"));
  message << kGroup << kKey << QVariant::fromValue(QDBusVariant(value));
  impostor_.send(message);
  // This blocking call follows the signal on the same connection, so its answer means the bus has
  // already handled the signal.
  impostor_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"));
}

bool FakePortal::known(const QString& group, const QString& key) {
  ++reads_;
  if (group == kGroup && key == kKey) return true;
  // After an error reply QtDBus drops the slot's return value, so the callers' empty variant is
  // never sent.
  sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
  return false;
}

// The older Read wraps the value in a second variant; ReadOne gives it in one.
QDBusVariant FakePortal::Read(const QString& group, const QString& key) {
  if (!known(group, key)) return {};
  return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme_)));
}

QDBusVariant FakePortal::ReadOne(const QString& group, const QString& key) {
  if (!known(group, key)) return {};
  return QDBusVariant(colorScheme_);
}

}  // namespace quv::test
