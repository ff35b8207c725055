// Acting as the orchestrator: dispatch calls made for a given session, the start of a session's orchestrator
// channel with its registry entry, the end of every channel at quit, and the single orchestrator (its start,
// refusals, lock and marker, and its return when the session opens again).
#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/workgroups/back_member_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "engine/base/text.h"
#include "engine/dispatch/dispatch_push.h"

namespace quv::app {
namespace {

constexpr std::string_view orchestratorPersona = "orchestrator";

}  // namespace

DispatchResult<LoopsModel::OrchestratorCaller> LoopsModel::orchestratorCaller(const std::string& session) const {
  QUV_REQUIRE_MAIN_THREAD();
  const DispatchTopic& dispatch = *model_.topics().dispatch;
  auto tools = dispatch.dispatchTools();
  if (!tools) return std::unexpected(std::move(tools.error()));
  return OrchestratorCaller{std::move(*tools), dispatch.reportedID(session)};
}

bool LoopsModel::isOrchestrator(const std::string& session) {
  return text::lowercased(model_.persona(session)) == orchestratorPersona;
}

void LoopsModel::orchStart(const std::string& session, const std::optional<std::string>& group, bool solo) {
  QUV_REQUIRE_MAIN_THREAD();
  if (const auto found = orchStates_.find(session); found != orchStates_.end()) {
    // A channel is never started twice; a later start only fills in a group still unknown.
    if (found->second->group.empty() && group) found->second->group = *group;
    return;
  }
  if (!isOrchestrator(session)) return;
  if (backMembers_.contains(session)) return;
  const std::optional<std::string> cwd = sessionFolder(session);
  if (!cwd) return;
  auto state = std::make_shared<OrchState>(session, group.value_or(""));
  state->solo = solo;
  state->nextRegister = orchNow();
  state->task.emplace();
  orchStates_.insert_or_assign(session, state);
  orchRun(state, *cwd);
}

QCoro::Task<> LoopsModel::orchEndAll() {
  QUV_REQUIRE_MAIN_THREAD();
  QPointer<LoopsModel> self(this);
  std::vector<std::shared_ptr<OrchState>> states;
  for (const auto& [id, state] : orchStates_) states.push_back(state);
  // Everything stops first, so a slow unregistration cannot keep a loop or a push stream alive.
  for (const auto& state : states) {
    if (state->task) state->task->request_stop();
    if (state->nap) state->nap->fire();
    if (state->push) {
      state->push->stop();
      state->push.reset();
    }
  }
  for (const auto& state : states) {
    co_await orchUnregister(state);
    if (!self) co_return;
  }
  orchStates_.clear();
}

void LoopsModel::soloCreate(const std::string& session, const std::string& args) {
  QUV_REQUIRE_MAIN_THREAD();
  namespace texts = back_member_texts;
  if (const auto extra = workgroup_solo::extraWords(args); !extra.empty()) {
    return say(std::string(texts::soloExtraStart) + workgroup_back::joined(extra, " ") + std::string(texts::soloExtraEnd),
               session);
  }
  if (!isOrchestrator(session)) return say(std::string(texts::soloNotOrchestrator), session);
  const std::optional<std::string> cwd = sessionFolder(session);
  if (!cwd) return;
  if (orchStates_.contains(session)) return say(std::string(texts::soloAlready), session);
  if (!soloLock_->acquire(*cwd)) return say(workgroup_solo::runningText(*cwd), session);
  if (auto saved = workgroup_solo::save(workgroupDir(), session); !saved) {
    say(std::string(texts::soloNotKept) + saved.error().describe(), session);
  }
  orchStart(session, std::nullopt, true);
  if (!orchStates_.contains(session)) soloLock_->release(*cwd);
}

void LoopsModel::resumeSolo(const std::string& session) {
  QUV_REQUIRE_MAIN_THREAD();
  if (orchStates_.contains(session)) return;
  if (!workgroup_solo::isSolo(workgroupDir(), session)) return;
  if (!isOrchestrator(session)) return;
  const std::optional<std::string> cwd = sessionFolder(session);
  if (!cwd) return;
  if (!soloLock_->acquire(*cwd)) return say(workgroup_solo::runningText(*cwd), session);
  orchStart(session, std::nullopt, true);
  if (!orchStates_.contains(session)) soloLock_->release(*cwd);
}

}  // namespace quv::app
