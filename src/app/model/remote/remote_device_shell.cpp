// A "!" line typed on a paired device: it runs only once the person at this PC allowed it. Until then it
// waits as the session's approval question (as a run's would), never offered to the device; a denial, a
// run starting in the session or the session closing drops it.
#include <coroutine>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/remote/remote_model.h"
#include "app/model/remote/remote_model_texts.h"
#include "app/model/runtime/main_thread.h"

namespace quv::app {

struct RemoteModel::ShellWait {
  ToolApprovalRequest request;
  std::optional<bool> approved;
  std::coroutine_handle<> waiting;
};

class RemoteModel::ShellAwait {
 public:
  explicit ShellAwait(std::shared_ptr<ShellWait> wait) : wait_(std::move(wait)) {}
  bool await_ready() const noexcept { return wait_->approved.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) { wait_->waiting = handle; }
  bool await_resume() const noexcept { return wait_->approved.value_or(false); }

 private:
  std::shared_ptr<ShellWait> wait_;
};

QCoro::Task<bool> RemoteModel::approveDeviceShell(const std::string& session, const std::string& command) {
  QUV_REQUIRE_MAIN_THREAD();
  // A later line takes the place of one still waiting.
  if (shells_.contains(session)) endShell(session, false);
  auto wait = std::make_shared<ShellWait>();
  wait->request = ToolApprovalRequest{
      .toolUseID = "",
      .toolName = "Bash",
      .input = JSONValue(JSONObject{{"command", JSONValue(command)},
                                    {"description", JSONValue(std::string(remote_model_texts::shellDescription))}}),
      .reason = std::string(remote_model_texts::shellReason),
      .suggestedRule = std::nullopt,
      .persistRule = std::nullopt};
  shells_.insert_or_assign(session, wait);
  notice(session, remote_model_texts::shellWaits);
  SessionsAndRuns& s = model_.state();
  if (!s.waitingIDs->contains(session)) s.waitingIDs.modify([&](StringSet& ids) { ids.insert(session); });
  if (*s.selectedID == session) model_.syncShownRun();
  co_return co_await ShellAwait(wait);
}

std::optional<ToolApprovalRequest> RemoteModel::deviceShellApproval(const std::string& session) const {
  const auto found = shells_.find(session);
  if (found == shells_.end()) return std::nullopt;
  return found->second->request;
}

bool RemoteModel::answerDeviceShell(const std::string& session, const ApprovalDecision& decision) {
  if (!shells_.contains(session)) return false;
  endShell(session, !std::holds_alternative<ApprovalDecision::Deny>(decision.value));
  return true;
}

void RemoteModel::endShell(const std::string& sid, bool approved) {
  const auto found = shells_.find(sid);
  if (found == shells_.end()) return;
  const std::shared_ptr<ShellWait> wait = found->second;
  shells_.erase(found);
  SessionsAndRuns& s = model_.state();
  // A run of the session may wait for an approval of its own.
  const auto run = s.runs->find(sid);
  const bool runWaits = run != s.runs->end() && run->second->shownApproval.has_value();
  if (!runWaits && s.waitingIDs->contains(sid)) s.waitingIDs.modify([&](StringSet& ids) { ids.erase(sid); });
  if (*s.selectedID == sid) model_.syncShownRun();
  if (!approved) notice(sid, remote_model_texts::shellNotRun);
  wait->approved = approved;
  // The waiting line goes on in a later turn, outside whatever ended it.
  if (wait->waiting) {
    postToMain(this, [wait] {
      if (auto handle = std::exchange(wait->waiting, nullptr)) handle.resume();
    });
  }
}

void RemoteModel::dropStaleShells() {
  const SessionsAndRuns& s = model_.state();
  std::vector<std::string> stale;
  for (const auto& [sid, _] : shells_) {
    if (s.runs->contains(sid) || std::ranges::find(*s.openIDs, sid) == s.openIDs->end()) stale.push_back(sid);
  }
  for (const std::string& sid : stale) endShell(sid, false);
}

}  // namespace quv::app
