// The four calls a session's orchestrator channel makes: register (finding the workgroup it leads first),
// look at the inbox, read one message, unregister. Each goes out on a worker for the session's own published
// dispatch id, never a shared "current" one, since the calls of several sessions interleave. None fails
// outward: a failure becomes a state change, a notice told as the channel tells them, and a return value.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "engine/base/text.h"
#include "engine/base/wait_at_most.h"
#include "engine/mcp/mcp_manager.h"

namespace quv::app {
namespace {

constexpr int inboxLimit = 50;
constexpr double retrySoon = static_cast<double>(orch_channel::retryEvery.count());
constexpr double retryLate = static_cast<double>(orch_channel::pollEvery.count());

// The first group, in the service's order, where this session's own member entry is the orchestrator.
std::optional<std::string> ledGroup(const std::vector<Workgroup>& groups) {
  for (const Workgroup& group : groups) {
    for (const WorkgroupMember& member : group.members) {
      if (member.isSelf && text::lowercased(member.persona) == "orchestrator") return group.id;
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<LoopsModel::OrchAccess, LoopsModel::OrchNoAccess> LoopsModel::orchAccess(const OrchState& state) const {
  std::optional<std::string> calling = model_.topics().dispatch->reportedID(state.sid);
  if (!calling) return std::unexpected(OrchNoAccess::unpublished);
  const std::shared_ptr<MCPManager> mcp = model_.topics().mcp->mcp();
  std::shared_ptr<MCPConnection> connection = mcp ? mcp->orchConnection() : nullptr;
  if (!connection) {
    return std::unexpected(mcp && mcp->orchConnecting() ? OrchNoAccess::connecting : OrchNoAccess::missing);
  }
  return OrchAccess{std::move(connection), std::move(*calling)};
}

QCoro::Task<std::expected<std::string, std::string>> LoopsModel::orchCall(OrchAccess access, std::string tool,
                                                                          JSONValue arguments) {
  auto call = [access = std::move(access), tool = std::move(tool),
               arguments = std::move(arguments)](std::stop_token stop) -> std::expected<std::string, std::string> {
    auto answer = access.connection->callTool(tool, arguments, MCPCallScope{access.calling, stop});
    if (!answer) return std::unexpected(DispatchFailure(std::move(answer.error())).describe());
    if (answer->isError) return std::unexpected(DispatchFailure(DispatchError::server(answer->text)).describe());
    return std::move(answer->text);
  };
  auto done = co_await onWorker(workers(), this, std::move(call));
  if (!done) co_return std::unexpected(notRun().describe());
  co_return std::move(*done);
}

QCoro::Task<std::optional<double>> LoopsModel::orchRegister(std::shared_ptr<OrchState> state) {
  QPointer<LoopsModel> self(this);
  auto access = orchAccess(*state);
  if (!access) co_return access.error() == OrchNoAccess::missing ? retryLate : retrySoon;
  if (state->group.empty() && !state->solo) {
    auto list = [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.workgroups(scope); };
    const auto groups = co_await asOrchestrator<std::vector<Workgroup>>(state->sid, std::move(list));
    if (!self) co_return std::nullopt;
    const std::optional<std::string> led = groups ? ledGroup(*groups) : std::nullopt;
    if (!led) co_return retryLate;
    state->group = *led;
  }
  std::string tool = "orch_register";
  JSONValue arguments = orch_channel::registerArgs(state->product, state->group);
  const auto answer = co_await orchCall(std::move(*access), std::move(tool), std::move(arguments));
  if (!self) co_return std::nullopt;
  if (!answer) {
    if (state->failTold) co_return retryLate;
    state->failTold = true;
    const std::string& why = answer.error();
    say(state->solo && why.find("workgroup_id") != std::string::npos
            ? orch_channel::soloRegisterFailedNotice(state->product, why)
            : orch_channel::registerFailedNotice(state->product, why),
        state->sid);
    co_return retryLate;
  }
  state->registered = true;
  state->lastLook.reset();
  say(orch_channel::registeredNotice(state->product, state->group), state->sid);
  co_return std::nullopt;
}

QCoro::Task<> LoopsModel::orchLook(std::shared_ptr<OrchState> state) {
  QPointer<LoopsModel> self(this);
  auto access = orchAccess(*state);
  if (!access) co_return;
  std::string tool = "orch_inbox";
  JSONValue arguments = JSONObject{{"limit", inboxLimit}};
  const auto answer = co_await orchCall(std::move(*access), std::move(tool), std::move(arguments));
  if (!self) co_return;
  if (!answer) {
    if (!state->inboxFailTold) {
      state->inboxFailTold = true;
      say(coordination_texts::orchLookFailed(answer.error(), orch_channel::pollEvery.count()), state->sid);
    }
    co_return;
  }
  state->inboxFailTold = false;
  auto items = orch_channel::parseInbox(*answer);
  if (!items) co_return;
  auto done = std::make_shared<MainEvent>(this);
  orchEnqueue(state, std::move(*items), true, done);
  co_await done->wait();
}

QCoro::Task<std::optional<orch_channel::Item>> LoopsModel::orchRead(std::shared_ptr<OrchState> state, std::string id) {
  QPointer<LoopsModel> self(this);
  auto access = orchAccess(*state);
  if (!access) co_return std::nullopt;
  std::string tool = "orch_read";
  JSONValue arguments = JSONObject{{"id", id}};
  const auto answer = co_await orchCall(std::move(*access), std::move(tool), std::move(arguments));
  if (!self) co_return std::nullopt;
  std::optional<orch_channel::Item> item;
  if (answer) item = orch_channel::parseItem(*answer);
  if (!item) {
    say(coordination_texts::orchReadFailed(answer ? DispatchError::unexpected("orch_read").describe() : answer.error()),
        state->sid);
    co_return std::nullopt;
  }
  if (item->id != id) co_return std::nullopt;
  co_return item;
}

QCoro::Task<> LoopsModel::orchUnregister(std::shared_ptr<OrchState> state) {
  if (!state->registered) co_return;
  auto access = orchAccess(*state);
  if (!access) co_return;
  state->registered = false;
  // The call gets a bounded wait; one that runs late goes on by itself, owning what it holds.
  auto call = [access = std::move(*access), product = state->product, clock = model_.env().clock](std::stop_token) {
    waitAtMost(
        static_cast<double>(orch_channel::unregisterWithin.count()),
        [access, product] {
          (void)access.connection->callTool("orch_unregister", JSONObject{{"product", product}},
                                            MCPCallScope{access.calling, {}});
        },
        *clock);
  };
  co_await onWorker(workers(), this, std::move(call));
}

}  // namespace quv::app
