// The desktop's light or dark preference from the xdg-desktop-portal: the "color-scheme" key of the
// "org.freedesktop.appearance" settings, read at start and followed through SettingChanged, reported to the
// Appearance object. Without a portal, or when it states no preference, the palette's lightness decides
// (Qt 6.4 has no colour-scheme API of its own). Tests hand in a private bus where a fake portal answers.
#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <functional>
#include <optional>

#include "app/platform/appearance.h"

namespace quv::app {

class PortalAppearance : public QObject {
  Q_OBJECT
 public:
  using Fallback = std::function<ColorScheme()>;
  PortalAppearance(Appearance& appearance, QDBusConnection bus = QDBusConnection::sessionBus(),
                   Fallback fallback = paletteScheme, QObject* parent = nullptr);
  // Whether the bus took the subscription to the portal's changes.
  bool listening() const { return listening_; }

  // Dark when the application palette's window colour is dark.
  static ColorScheme paletteScheme();
  // The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else give none.
  static std::optional<ColorScheme> fromPortal(const QVariant& value);

 private slots:
  void settingChanged(const QDBusMessage& message);

 private:
  void apply(const QVariant& value);

  Appearance& appearance_;
  Fallback fallback_;
  bool listening_ = false;
  bool changed_ = false;  // a change came before the first read's answer, which is then stale
};

}  // namespace quv::app
