#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/app_preferences.h"
#include "core/settings/managed_policy.h"

namespace quv::app {

bool AppModel::canCompact() const {
  return selectedIsOpen() && topics_.account->hasAccount() && !isRunning() && !*s_.isCompacting &&
         !topics_.account->models().empty();
}

void AppModel::resumeAfterUpdate() {
  const auto saved = app_preferences::takeResumeSession(env_.preferences->storeForMigration());
  if (*s_.selectedID || *s_.managedProblem) return;
  std::vector<std::string> listed;
  for (const SessionMeta& meta : *s_.sessions) listed.push_back(meta.id);
  const auto target = app_preferences::resumeTarget(saved, listed, [this](const std::string& id) {
    return s_.locks->inUseElsewhere(id);
  });
  if (target) openSession(*target);
}

void AppModel::recheckManaged() {
  const bool hadProblem = s_.managedProblem->has_value();
  s_.managedProblem = managed_policy::problem(env_.paths.managedSettings);
  // Only a recovery reads the settings afresh; a problem that stays, changes or appears only shows.
  if (!hadProblem || *s_.managedProblem) return;
  settingsChanged();
  topics_.account->restoreAccount();
  topics_.mcp->reloadMCP();
}

QCoro::Task<> AppModel::runBlocking(std::function<void()> work) {
  if (!work) co_return;
  auto job = [work = std::move(work)](std::stop_token) { work(); };
  co_await onWorker(*env_.workers, this, std::move(job));
}

QCoro::Task<> AppModel::quitCleanup() {
  QPointer<AppModel> self(this);
  // The model may go while a step is awaited: its topics are then being destroyed, though `self` still points.
  // The closes started first are given up as it goes, and a close given up before it was awaited never ends: once
  // the model is gone no further step is awaited, the closes included.
  const auto gone = [&self] { return !self || self->going_; };
  topics_.remote->closeRemote();
  QCoro::Task<> lsp = runBlocking(topics_.mcp->closeLSP());
  QCoro::Task<> mcp = runBlocking(topics_.mcp->closeAllMCP(std::chrono::seconds(2)));
  QCoro::Task<> project = runBlocking(topics_.mcp->closeProjectMCP());
  topics_.loops->setBackQuitting();
  co_await topics_.loops->orchEndAll();
  if (gone()) co_return;
  co_await topics_.loops->stopAllBack();
  if (gone()) co_return;
  co_await topics_.dispatch->endDispatch();
  if (gone()) co_return;
  co_await runBlocking(topics_.localBus->detachBus());
  if (gone()) co_return;
  co_await lsp;
  if (gone()) co_return;
  co_await mcp;
  if (gone()) co_return;
  co_await project;
}

}  // namespace quv::app
