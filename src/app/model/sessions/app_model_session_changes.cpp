// Changing which sessions exist and which are open: creating, closing (asking first while shells run),
// copying into a new session, deleting into the trash, and dropping a session's in-memory state.
#include <algorithm>
#include <utility>
#include <variant>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/workspace/model_choice.h"
#include "engine/base/korean_particles.h"

namespace quv::app {
namespace {

// The first 8 characters of an id (all of a shorter one).
std::string_view prefix8(std::string_view id) { return id.substr(0, 8); }

template <class Map>
void eraseIn(Map& map, std::string_view id) {
  if (const auto found = map.find(id); found != map.end()) map.erase(found);
}

// Chosen over the plain overload for published maps. It looks the id up first, so modify runs only
// when there is an entry to remove; the inner call then resolves to the plain overload.
template <class T>
void eraseIn(Published<StringMap<T>>& map, std::string_view id) {
  if (map->find(id) == map->end()) return;
  map.modify([&](StringMap<T>& entries) { eraseIn(entries, id); });
}

}  // namespace

void AppModel::createSession(const std::filesystem::path& folder) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto loaded = settings(folder.string());
  std::vector<std::string> offered;
  for (const QuvModel& model : topics_.account->models()) offered.push_back(model.id);
  // When pick finds no model, the session is created with an empty model name.
  const std::string model =
      model_choice::pick(loaded->model(), topics_.account->defaultModel(), offered).value_or(std::string());
  topics_.account->detectWindow(model);
  const PermissionMode mode = loaded->startMode();
  auto made = s_.workspace->newSession(folder, model, mode);
  if (!made) {
    setNotice(std::string(model_texts::createFailed) + made.error().describe());
    return;
  }
  // The list must be reloaded before opening: openSession returns without a word for an id that is
  // not in the published list.
  reloadSessions();
  openSession(made->id);
}

// Closes at once when no shell runs, or when there are no terminals at all. With one or more
// running shells it only records the id in closeAsk and leaves the session open.
void AppModel::requestClose(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  if (s_.runs->contains(id)) return;
  const int shells = env_.terminals ? env_.terminals->runningShellCount(id) : 0;
  if (shells < 1) {
    closeSession(id);
  } else {
    s_.closeAsk = id;
  }
}

// Without an id this closes the selected session. A session with a run is left untouched, so
// callers cannot count on it being closed afterwards.
void AppModel::closeSession(const std::optional<std::string>& given) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<std::string> chosen = given ? given : *s_.selectedID;
  if (!chosen) return;
  const std::string id = *chosen;
  if (s_.runs->contains(id)) return;
  if (env_.terminals) env_.terminals->closeAll(id);
  if (env_.browsers) env_.browsers->remove(id);
  if (std::ranges::find(*s_.openIDs, id) != s_.openIDs->end()) {
    s_.openIDs.modify([&](std::vector<std::string>& ids) { std::erase(ids, id); });
  }
  topics_.remote->remoteSync();
  if (!topics_.loops->isBackMember(id)) topics_.loops->stopBack(id);
  // The lock goes only after the session's terminals and browser are closed, so this process holds
  // it while they are still up.
  s_.locks->release(id);
  if (*s_.selectedID == id) setSelectedID(std::nullopt);
  topics_.dispatch->updateDispatchSession();
}

// The first matching reason wins: a run here, then use elsewhere, then background tasks or live
// subagents. Use elsewhere checks the published marks and also asks the locks directly, as the
// marks are filled in later from a worker and can lag behind.
std::optional<std::string> AppModel::deleteBlocked(std::string_view id) const {
  if (s_.runs->contains(id)) return std::string(model_texts::deleteRunning);
  if (s_.sessionsInUse->contains(id) || s_.locks->inUseElsewhere(id)) return std::string(model_texts::deleteInUse);
  const std::string parent(id);
  if (s_.subagents->tasks().runningCount(parent) >= 1 || !s_.subagents->live(parent).empty()) {
    return std::string(model_texts::deleteBackWork);
  }
  return std::nullopt;
}

void AppModel::deleteSession(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  if (auto blocked = deleteBlocked(id)) {
    setNotice(std::move(*blocked));
    return;
  }
  // Closing releases the session's lock, which is why it is acquired again below before anything
  // is deleted.
  if (std::ranges::find(*s_.openIDs, id) != s_.openIDs->end()) closeSession(id);
  // Covers a session that is selected without being open, which the close above skips.
  if (*s_.selectedID == id) setSelectedID(std::nullopt);
  // Another holder may have taken the lock since the check at the top. The deletion then stops
  // here, with the session already closed and deselected.
  if (!s_.locks->acquire(id)) {
    refusedInUse(id);
    return;
  }
  auto removed = s_.workspace->deleteSession(id, s_.discard);
  // A failure is only reported: the cleanup below runs either way, and the reload shows whatever
  // the workspace still lists.
  if (!removed) {
    if (const auto* trash = std::get_if<Workspace::TrashFailed>(&removed.error())) {
      setNotice(trash->message());
    } else {
      setNotice(std::string(model_texts::deleteFailed) + std::get<SessionStoreError>(removed.error()).describe());
    }
  }
  eraseIn(s_.goalSnapshots, id);
  eraseIn(s_.compactFailures, id);
  forgetChat(id);
  reloadSessions();
  // Released last, so the lock covers the deletion, the cleanup and the reload.
  s_.locks->release(id);
}

void AppModel::forkSession(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  // A session that runs is being written: its copy could stop mid-turn.
  if (s_.runs->contains(id)) return;
  auto made = s_.workspace->store().fork(id, env_.clock->now());
  if (!made) {
    setNotice(std::string(model_texts::forkFailed) + made.error().describe());
    return;
  }
  reloadSessions();
  openSession(made->id);
  // openSession can refuse, for example at the limit of open sessions or when the lock is taken,
  // and sets its own notice. Returning here keeps the fork notice from replacing it.
  if (std::ranges::find(*s_.openIDs, made->id) == s_.openIDs->end()) return;
  setNotice(std::string(model_texts::forkedStart) + korean::withParticle(prefix8(id), korean::Particle::object) +
            std::string(model_texts::forkedMiddle) +
            std::string(prefix8(made->id)) + std::string(model_texts::forkedEnd));
}

// Drops only what is held in memory under this id; ids without an entry are fine. The session's
// lock, its place among the open ids and its stored data are not touched here.
void AppModel::clearSessionState(std::string_view id) {
  QUV_REQUIRE_MAIN_THREAD();
  eraseIn(s_.sessionRules, id);
  topics_.loops->dropTickCounter(std::string(id));
  eraseIn(s_.compactFailures, id);
  eraseIn(s_.searchBudgets, id);
  eraseIn(s_.autoModes, id);
  eraseIn(s_.memoryBlocks, id);
  eraseIn(s_.goalControllers, id);
  eraseIn(s_.goalQueues, id);
  eraseIn(s_.goalSnapshots, id);
  eraseIn(s_.instructionNotices, id);
  eraseIn(s_.suggestionUsage, id);
  eraseIn(s_.liveCallTokens, id);
  // There is one proposal slot for the whole model, so it is emptied only when it belongs to this
  // session.
  if (*s_.goalProposal && (*s_.goalProposal)->sessionID == id) s_.goalProposal = std::nullopt;
}

}  // namespace quv::app
