/*
 * Joins the model to the updater for the views: each call asks the model anew for the settings,
 * the address or the selected session, so the views keep none of them.
 */
#include "app/updater/views/update_actions.h"

namespace quv::app::update_actions {

QCoro::Task<> check(AppModel& model, AppUpdater& updater) {
  const auto settings = model.settings(std::nullopt);
  const BuildSettings build = model.state().buildSettings.with(model.orgKey());
  return updater.check(*settings, build.orgUpdateURL, build.orgUpdateAllowInsecure);
}

QCoro::Task<> checkMove(AppModel& model, AppUpdater& updater) {
  const auto settings = model.settings(std::nullopt);
  const BuildSettings build = model.state().buildSettings.with(model.orgKey());
  return updater.checkMove(*settings, build.orgUpdateURL, build.orgUpdateAllowInsecure);
}

void checkWhileIdle(AppModel& model, AppUpdater& updater) {
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  if (updater.state().is(AppUpdater::State::Kind::idle)) check(model, updater);
}

QCoro::Task<> install(AppModel& model, AppUpdater& updater) {
  // The callback holds `model` by reference, so the model must outlive the install.
  return updater.install(*model.state().selectedID, [&model] { return model.keepForRestart(); });
}

bool running(const AppModel& model) { return !model.state().runs->empty(); }

}  // namespace quv::app::update_actions
