// What the dispatch and bug sheets call: the dispatch tools of the selected session, its inbox and one request
// (with the unread counters after a good answer), its dispatch name, and the user's bug reports.
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/dispatch/dispatch_texts.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/build_settings.h"
#include "core/status/dispatch_setup.h"
#include "engine/account/quv_account.h"
#include "engine/mcp/mcp_manager.h"

namespace quv::app {
namespace {

constexpr std::int64_t inboxLimit = 50;

// A call that did not run (the app is quitting).
DispatchFailure notRun() { return DispatchFailure(MCPFailure(ModelError(Cancellation{}))); }

}  // namespace

std::string BugFailure::describe() const {
  return std::visit([](const auto& failure) { return failure.describe(); }, value);
}

DispatchResult<DispatchTools> DispatchModel::dispatchTools() const {
  const auto mcp = manager();
  if (!*dispatchSession || !mcp) return std::unexpected(DispatchError::noServer());
  return DispatchTools::find(*mcp);
}

std::optional<std::string> DispatchModel::reportedID(const std::string& session) const {
  const auto found = reported_.find(session);
  if (found == reported_.end()) return std::nullopt;
  return found->second.id;
}

void DispatchModel::nameSession(const std::string& session, const std::string& name) {
  agentNames_.insert_or_assign(session, name);
  agentNamesRead_.insert(session);
}

QCoro::Task<DispatchResult<DispatchInbox>> DispatchModel::loadInbox(std::stop_token stop) {
  auto tools = dispatchTools();
  if (!tools) co_return std::unexpected(std::move(tools.error()));
  const std::string caller = (*dispatchSession)->id;
  auto call = [tools = *tools, caller](std::stop_token stop) {
    return tools.inbox(inboxLimit, MCPCallScope{caller, stop});
  };
  auto answer = co_await onWorker(*model_.env().workers, this, std::move(call), stop);
  if (!answer) co_return std::unexpected(notRun());
  if (!*answer) co_return std::unexpected(std::move(answer->error()));
  const std::int64_t unread = (*answer)->unread;
  if (*dispatchSession) {
    const std::string id = (*dispatchSession)->id;
    const auto known = dispatchUnreadBy->find(id);
    if (known == dispatchUnreadBy->end() || known->second != unread) {
      dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { counts[id] = unread; });
    }
  }
  dispatchUnread.setIfChanged(unread);
  co_return std::move(**answer);
}

QCoro::Task<DispatchResult<DispatchMessage>> DispatchModel::readRequest(std::string id, std::stop_token stop) {
  auto tools = dispatchTools();
  if (!tools) co_return std::unexpected(std::move(tools.error()));
  const std::string caller = (*dispatchSession)->id;
  auto call = [tools = *tools, caller, id](std::stop_token stop) { return tools.read(id, MCPCallScope{caller, stop}); };
  auto answer = co_await onWorker(*model_.env().workers, this, std::move(call), stop);
  if (!answer) co_return std::unexpected(notRun());
  if (!*answer) co_return std::unexpected(std::move(answer->error()));
  if (*dispatchUnread > 0) dispatchUnread = *dispatchUnread - 1;
  if (*dispatchSession) {
    const std::string session = (*dispatchSession)->id;
    const std::int64_t unread = *dispatchUnread;
    const auto known = dispatchUnreadBy->find(session);
    if (known == dispatchUnreadBy->end() || known->second != unread) {
      dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { counts[session] = unread; });
    }
  }
  co_return std::move(**answer);
}

QCoro::Task<bool> DispatchModel::acceptNewKey(DispatchMessage::NewKey change) {
  const std::optional<Keys> keys = e2eGate_.value();
  if (!keys || !*keys || !(*keys)->peers()) co_return false;
  // Through locals: a lambda in a coroutine that captures a parameter may reach the caller's object.
  std::shared_ptr<DispatchE2EPeers> peers = (*keys)->peers();
  DispatchMessage::NewKey accepted = std::move(change);
  // The pin store writes the secret store while it holds its lock: not on the main thread. A named job: a
  // temporary with captures inside the co_await expression is destroyed twice by g++ 12.
  std::function<void()> accept = [peers, accepted] { peers->accept(accepted.device, accepted.keys); };
  co_await onWorkerTask(std::move(accept));
  co_return true;
}

std::optional<std::string> DispatchModel::renameDispatchSession(std::string_view typed) {
  if (!*dispatchSession) return std::string(dispatch_texts::noSession);
  const std::optional<std::string> name = dispatch_setup::newName(typed);
  if (!name) return std::string(dispatch_texts::nameRefused) + std::string(dispatch::nameRule);
  const std::string id = (*dispatchSession)->id;
  agentNames_.insert_or_assign(id, *name);
  // The record lets the name survive a restart; the renaming holds for this run even when it cannot be kept.
  (void)model_.state().workspace->store().append(SessionEvent::dispatchName(*name, model_.env().clock->now()), id);
  updateDispatchSession();
  return std::nullopt;
}

bool DispatchModel::buildLacksDispatch() const {
  const auto account = model_.topics().account->signedInAccount();
  if (!account || account->server.id != BuildSettings::personalID) return false;
  return !dispatch_setup::presenceURL(model_.topics().mcp->mcpServers()).has_value();
}

std::expected<BugTools, BugError> DispatchModel::bugTools() const {
  const auto mcp = manager();
  std::expected<BugTools, BugError> tools = std::unexpected(BugError{BugError::Kind::noServer});
  if (mcp) tools = BugTools::find(*mcp);
  // Signing in personally would connect nothing here: say so rather than advise it.
  if (!tools && tools.error().kind == BugError::Kind::noServer && buildLacksDispatch()) {
    return std::unexpected(BugError{BugError::Kind::noBuildServer});
  }
  return tools;
}

QCoro::Task<std::expected<std::vector<BugItem>, BugFailure>> DispatchModel::loadBugs() {
  auto tools = bugTools();
  if (!tools) co_return std::unexpected(BugFailure{std::move(tools.error())});
  auto call = [tools = *tools](std::stop_token stop) { return tools.mine(MCPCallScope{std::nullopt, stop}); };
  auto answer = co_await onWorker(*model_.env().workers, this, std::move(call));
  if (!answer) co_return std::unexpected(BugFailure{notRun()});
  if (!*answer) co_return std::unexpected(BugFailure{std::move(answer->error())});
  co_return std::move(**answer);
}

QCoro::Task<std::expected<BugItem, BugFailure>> DispatchModel::reportBug(BugDraft draft) {
  auto tools = bugTools();
  if (!tools) co_return std::unexpected(BugFailure{std::move(tools.error())});
  auto call = [tools = *tools, draft = std::move(draft), version = model_.version(), os = AppModel::osLine()](
                  std::stop_token stop) { return tools.report(draft, version, os, MCPCallScope{std::nullopt, stop}); };
  auto answer = co_await onWorker(*model_.env().workers, this, std::move(call));
  if (!answer) co_return std::unexpected(BugFailure{notRun()});
  if (!*answer) co_return std::unexpected(BugFailure{std::move(answer->error())});
  co_return std::move(**answer);
}

}  // namespace quv::app
