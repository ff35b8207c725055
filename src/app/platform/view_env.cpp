/*
 * Assembles the views' environment in three variants that differ in where the appearance and the
 * notifier come from.
 */
#include "app/platform/view_env.h"

namespace quv::app {

std::unique_ptr<ViewEnv> ViewEnv::make() {
  auto env = std::make_unique<ViewEnv>();
  // The palette gives a scheme to start with until the portal answers; the portal object keeps a
  // reference to this Appearance, so it is made second.
  env->appearance = std::make_unique<Appearance>(PortalAppearance::paletteScheme());
  env->portal = std::make_unique<PortalAppearance>(*env->appearance);
  env->icons = std::make_unique<BundledIcons>();
  env->notifier = std::make_unique<FreedesktopNotifier>();
  return env;
}

std::unique_ptr<ViewEnv> ViewEnv::fixed(ColorScheme scheme, std::unique_ptr<Notifier> notifier) {
  auto env = std::make_unique<ViewEnv>();
  // With no portal object made, nothing here changes the given scheme later.
  env->appearance = std::make_unique<Appearance>(scheme);
  env->icons = std::make_unique<BundledIcons>();
  env->notifier = std::move(notifier);
  return env;
}

std::unique_ptr<ViewEnv> ViewEnv::following(QDBusConnection bus, std::unique_ptr<Notifier> notifier) {
  auto env = std::make_unique<ViewEnv>();
  env->appearance = std::make_unique<Appearance>(PortalAppearance::paletteScheme());
  env->portal = std::make_unique<PortalAppearance>(*env->appearance, std::move(bus));
  env->icons = std::make_unique<BundledIcons>();
  env->notifier = std::move(notifier);
  return env;
}

}  // namespace quv::app
