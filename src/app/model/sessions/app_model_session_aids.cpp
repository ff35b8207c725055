// Per-session engine state the runs share: the auto-mode state and its trips, the hooks of a session's
// folder and the goal controller.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"

namespace quv::app {

std::shared_ptr<AutoMode> AppModel::autoMode(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  if (const auto found = s_.autoModes.find(id); found != s_.autoModes.end()) return found->second;
  auto made = std::make_shared<AutoMode>();
  // Called on the engine's thread: hop to the GUI thread and find the model there, if it is still alive.
  made->setOnTrip([self = QPointer<AppModel>(this), id](const AutoMode::Trip& trip) {
    postToMain([self, id, kind = trip.kind] {
      if (self) self->autoTripped(id, kind);
    });
  });
  s_.autoModes.emplace(id, made);
  return made;
}

void AppModel::autoTripped(const std::string&, AutoMode::Trip::Kind kind) {
  QUV_REQUIRE_MAIN_THREAD();
  applyAutoTrips();
  const bool inARow = kind == AutoMode::Trip::Kind::inARow;
  std::string text(model_texts::autoOffStart);
  text += inARow ? model_texts::autoOffInARow : model_texts::autoOffInSession;
  text += std::to_string(inARow ? AutoMode::maxConsecutiveBlocks : AutoMode::maxTotalBlocks);
  text += model_texts::autoOffTimes;
  text += model_texts::autoOffEnd;
  setNotice(std::move(text));
}

void AppModel::applyAutoTrips() {
  QUV_REQUIRE_MAIN_THREAD();
  bool changed = false;
  for (const auto& [id, mode] : s_.autoModes) {
    if (!mode->tripped()) continue;
    const auto meta = s_.workspace->store().meta(id);
    if (!meta || permission_mode::fromRaw(meta->permissionMode) != PermissionMode::autoMode) continue;
    // A meta that cannot be written keeps its mode; the next reload shows what is stored.
    (void)s_.workspace->update(id, std::nullopt, PermissionMode::defaultMode);
    changed = true;
  }
  if (changed) reloadSessions();
}

std::expected<std::optional<Hooks>, AppModel::HooksProblem> AppModel::sessionHooks(const SessionMeta& meta) {
  QUV_REQUIRE_MAIN_THREAD();
  auto config = HookConfig::parse(settings(meta.cwd)->hooks());
  if (!config) return std::unexpected(HooksProblem{std::string(model_texts::hooksUnusable) + config.error().message});
  if (config->isEmpty()) return std::optional<Hooks>();
  Hooks hooks;
  hooks.config = std::move(*config);
  hooks.sessionID = meta.id;
  hooks.cwd = meta.cwd;
  hooks.timeout = 30;
  hooks.shell = "/bin/bash";
  return std::optional<Hooks>(std::move(hooks));
}

std::shared_ptr<goals::GoalController> AppModel::goalController(const SessionMeta& meta) {
  QUV_REQUIRE_MAIN_THREAD();
  if (const auto found = s_.goalControllers.find(meta.id); found != s_.goalControllers.end()) return found->second;
  const goals::GoalOptions options = settings(meta.cwd)->goalOptions();
  // Called on whatever thread changed the goal: hop to the GUI thread, in order, if the model is still alive.
  auto observer = [self = QPointer<AppModel>(this), id = meta.id](const SessionEvent& event,
                                                                  const goals::GoalSnapshot& snapshot) {
    postToMain([self, id, event, snapshot] {
      if (self) self->goalChanged(id, event, snapshot);
    });
  };
  auto made = std::make_shared<goals::GoalController>(s_.workspace->store(), meta.id, options, std::move(observer),
                                                      env_.clock);
  s_.goalControllers.emplace(meta.id, made);
  readFirstSnapshot(meta.id, made);
  return made;
}

QCoro::Task<> AppModel::readFirstSnapshot(std::string id, std::shared_ptr<goals::GoalController> controller) {
  QPointer self(this);
  // The controller's lock may be held by a run's goal step: wait for it on a worker. The work is a named local:
  // GCC destroys a lambda temporary in a co_await expression twice.
  auto read = [controller](std::stop_token) { return controller->snapshot(); };
  auto snapshot = co_await onWorker(*env_.workers, this, std::move(read));
  if (!self || !snapshot || s_.goalSnapshots->contains(id)) co_return;
  s_.goalSnapshots.modify([&](StringMap<goals::GoalSnapshot>& snapshots) { snapshots.emplace(id, std::move(*snapshot)); });
}

void AppModel::goalChanged(const std::string& id, const SessionEvent& event, const goals::GoalSnapshot& snapshot) {
  QUV_REQUIRE_MAIN_THREAD();
  s_.goalSnapshots.modify([&](StringMap<goals::GoalSnapshot>& snapshots) { snapshots.insert_or_assign(id, snapshot); });
  if (*s_.selectedID == id) {
    s_.transcript.modify([&](ChatTranscript& transcript) { transcript.addGoalEvent(event); });
  }
}

}  // namespace quv::app
