// Clearing the shown conversation in place: the session keeps its id, folder and persona, its auto memory
// takes the conversation first, and everything the model kept about it goes.
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/base/ids.h"
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv::app {

QCoro::Task<> AppModel::clearConversation() {
  QUV_REQUIRE_MAIN_THREAD();
  QPointer self(this);
  const auto clearable = [this]() -> std::optional<SessionMeta> {
    const auto meta = selectedMeta();
    if (!meta || !selectedIsOpen() || s_.runs->contains(meta->id) || *s_.isCompacting) return std::nullopt;
    return meta;
  };
  const std::optional<SessionMeta> meta = clearable();
  if (!meta) co_return;
  const std::string id = meta->id;
  const std::string name = persona(id);

  std::optional<std::string> memoryFailure;
  if (!RemoteGuardFlag::process().isOn()) {
    auto flush = [workspace = *s_.workspace, id, folder = meta->cwd](std::stop_token) {
      return workspace.flushMemory(id, folder);
    };
    auto flushed = co_await onWorker(*env_.workers, this, std::move(flush));
    if (!self) co_return;
    if (flushed && !*flushed) memoryFailure = flushed->error().describe();
    // The session may have been left, or have started a run, while its memory was written.
    const auto still = clearable();
    if (!still || still->id != id) co_return;
  }

  const SessionStore& store = s_.workspace->store();
  if (auto cleared = store.clear(id, env_.clock->now()); !cleared) {
    setNotice(std::string(model_texts::clearFailed) + cleared.error().describe());
    co_return;
  }
  if (!name.empty()) (void)store.append(SessionEvent::persona(name, env_.clock->now()), id);

  clearSessionState(id);
  topics_.loops->forceHandover(id);
  clearSuggestion();
  s_.openToken = env_.uuid ? env_.uuid() : ids::uuidUpper();
  s_.loadingSession = std::nullopt;
  forgetChat(id);
  s_.lentRead.reset();
  replaceTranscript(ChatTranscript(*env_.clock));

  reloadSessions();
  topics_.remote->remoteRestart(id);
  syncShownRun();
  topics_.account->refreshUsage();
  subagentsChanged();

  std::string notice(model_texts::cleared);
  if (memoryFailure) notice += "\n" + std::string(model_texts::memoryFailed) + *memoryFailure;
  setNotice(std::move(notice));
}

}  // namespace quv::app
