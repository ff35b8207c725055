// The views' environment: the appearance (followed from the desktop portal), the icons, the fonts of the text
// styles and the notifier. Made once on the main thread at start, after the QApplication; tests build one with
// a fixed appearance and no portal, the screenshot scenarios one that follows a portal on a private bus.
#pragma once

#include <memory>

#include "app/platform/appearance.h"
#include "app/platform/fonts.h"
#include "app/platform/icons.h"
#include "app/platform/notifications.h"
#include "app/platform/portal_appearance.h"

namespace quv::app {

struct ViewEnv {
  std::unique_ptr<Appearance> appearance;
  std::unique_ptr<PortalAppearance> portal;  // none when the appearance is fixed
  std::unique_ptr<Icons> icons;
  Fonts fonts;
  std::unique_ptr<Notifier> notifier;

  // The desktop's: the portal on the session bus, the bundled icons, the system fonts, freedesktop
  // notifications.
  static std::unique_ptr<ViewEnv> make();
  // A fixed appearance, the bundled icons and the system fonts; notifications go to `notifier`.
  static std::unique_ptr<ViewEnv> fixed(ColorScheme scheme, std::unique_ptr<Notifier> notifier);
  // The appearance followed from the portal on `bus` (a private one in the screenshot program), the bundled
  // icons and the system fonts; notifications go to `notifier`.
  static std::unique_ptr<ViewEnv> following(QDBusConnection bus, std::unique_ptr<Notifier> notifier);
};

}  // namespace quv::app
