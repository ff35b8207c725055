/*
 * Builds the environment in dependency order on the calling thread, then ties two outside sources
 * to it: the toolkit's application state feeds Focus, and the network monitor feeds Reachability.
 * Logind is left to a separate, later call.
 */
#include "app/platform/platform_env.h"

#include <QtGui/QGuiApplication>

#include "app/platform/desktop_opener.h"
#include "core/settings/build_info.h"
#include "core/workspace/workspace.h"
#include "engine/account/deferred_secret_store.h"
#include "engine/account/secret_service_probe.h"
#include "engine/base/ids.h"
#include "engine/base/system_log.h"

namespace quv::app {

std::unique_ptr<PlatformEnv> PlatformEnv::make() {
  auto made = std::make_unique<PlatformEnv>();
  AppEnv& env = made->env;
  env.clock = Clock::systemShared();
  // The timers are built on the clock and the boot timers on these timers, so the three are made
  // in this order.
  env.timers = std::make_unique<MainTimers>(*env.clock);
  env.bootTimers = std::make_unique<TimerfdBootTimers>(*env.timers);
  env.paths = AppPaths::system();
  env.environment = currentEnvironment();
  env.home = Workspace::processHome();
  env.info = build_info::dictionary();
  env.uuid = [] { return ids::uuidUpper(); };
  // The probe waits on the session bus: it runs with the first secret read, which the launch does on a worker.
  env.secrets = std::make_shared<DeferredSecretStore>(
      [folder = env.paths.dataRoot / "secrets"] { return chooseSecretStore(QUV_APP_ID, folder).store; });
  env.log = std::make_shared<SyslogLogger>();
  env.preferences = Preferences::inFolder(env.paths.dataRoot);
  env.focus = std::make_unique<Focus>();
  env.reachability = std::make_unique<Reachability>();
  env.power = std::make_unique<Power>();
  // Takes the three objects made just above by reference, so they must exist first.
  env.connectionEvents = std::make_unique<ConnectionEvents>(*env.reachability, *env.power, *env.focus);
  env.opener = std::make_unique<DesktopOpener>();
  env.workers = std::make_unique<WorkerPool>();
  // The app is active while one of its windows has the focus.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Focus is the connection's context object, so the raw pointer in the lambda is not used after
    // Focus is destroyed.
    QObject::connect(gui, &QGuiApplication::applicationStateChanged, env.focus.get(),
                     [focus = env.focus.get()](Qt::ApplicationState state) {
                       focus->report(state == Qt::ApplicationActive);
                     });
  }
  made->network = std::make_unique<GioReachability>(*env.reachability);
  return made;
}

void PlatformEnv::watchSleep() {
  // A second call keeps the existing watcher, so a sleep is not reported twice.
  if (!sleep) sleep = std::make_unique<LogindSleep>(*env.power);
}

}  // namespace quv::app
