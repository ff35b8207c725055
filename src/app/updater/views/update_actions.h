// What the update views ask of the updater, with the arguments every caller gives it: the settings of no
// folder (a project never chooses where the app updates from) and the organisation's update address of the
// build settings under the current organisation key.
#pragma once

#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/updater/app_updater.h"

namespace quv::app::update_actions {

QCoro::Task<> check(AppModel& model, AppUpdater& updater);
QCoro::Task<> checkMove(AppModel& model, AppUpdater& updater);
// The check a view starts as it comes on screen, only while no check, move or install has run yet. The view
// does not wait for it: hidden, it simply stops showing it.
void checkWhileIdle(AppModel& model, AppUpdater& updater);
// The install, reopening the selected session after the relaunch and keeping the loops and background members
// for it first.
QCoro::Task<> install(AppModel& model, AppUpdater& updater);
// A session runs: no install now.
bool running(const AppModel& model);

}  // namespace quv::app::update_actions
