/*
 * Reports the desktop's colour scheme to Appearance from two sources: one asynchronous read at
 * construction and the portal's change signal. Both end in apply(), which turns the portal's value
 * into a scheme or asks the fallback. A change signal outranks the read's answer if it arrives
 * first.
 */
#include "app/platform/portal_appearance.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace quv::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one variant more than SettingChanged does; take off every layer.
QVariant unwrap(QVariant value) {
  // A value 1 wrapped twice takes two rounds and comes out as the plain number; a value with no
  // wrapper passes through untouched.
  while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

}  // namespace

PortalAppearance::PortalAppearance(Appearance& appearance, QDBusConnection bus, Fallback fallback, QObject* parent)
    : QObject(parent), appearance_(appearance), fallback_(std::move(fallback)) {
  // The whole message is taken: QtDBus 6.4 refuses a slot with a QDBusVariant argument here.
  listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                           SLOT(settingChanged(QDBusMessage)));
  // The read is sent after the subscription, so a change made between the two is not missed.
  auto read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (changed_) return;
    const QDBusMessage answer = call->reply();
    // An error reply or an empty answer becomes an invalid QVariant, which fromPortal() rejects,
    // so the fallback decides.
    apply(answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() ? answer.arguments().first()
                                                                                        : QVariant());
  });
}

ColorScheme PortalAppearance::paletteScheme() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255: a window grey of 32 gives dark, one of 239 gives light.
  return window.lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

std::optional<ColorScheme> PortalAppearance::fromPortal(const QVariant& value) {
  const QVariant plain = unwrap(value);
  // Only integer types pass, so a string "1" gives none instead of being converted to dark.
  switch (plain.typeId()) {
    case QMetaType::UInt: case QMetaType::Int: case QMetaType::UShort: case QMetaType::Short:
    case QMetaType::UChar: case QMetaType::ULongLong: case QMetaType::LongLong: break;
    default: return std::nullopt;
  }
  const qulonglong number = plain.toULongLong();
  if (number == 1) return ColorScheme::dark;
  if (number == 2) return ColorScheme::light;
  return std::nullopt;
}

void PortalAppearance::settingChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  // The signal covers every portal setting; only a group, key and value triple for the colour
  // scheme goes on.
  if (arguments.size() != 3 || arguments[0].toString() != kGroup || arguments[1].toString() != kKey) return;
  changed_ = true;
  apply(arguments[2]);
}

void PortalAppearance::apply(const QVariant& value) {
  if (const auto scheme = fromPortal(value)) {
    appearance_.report(*scheme);
  } else {
    // An empty fallback function is allowed and means light.
    appearance_.report(fallback_ ? fallback_() : ColorScheme::light);
  }
}

}  // namespace quv::app
