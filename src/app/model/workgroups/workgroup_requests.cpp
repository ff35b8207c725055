// Automatic workgroup requests: a push or an unread count starts one search per session for the first request
// it may run (its dispatch calls made for the session's reported dispatch id); skipped messages are explained
// once each; the found request is run or queued with its reply book set; a failed search is tried again.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "core/status/dispatch_text.h"
#include "core/status/workgroup_text.h"
#include "engine/workgroups/workgroup_gate.h"

namespace quv::app {
namespace {

// The delay is given in seconds as a floating value and is cut to whole nanoseconds for the timer:
// 1.5 would become 1500000000.
constexpr auto retryDelay = std::chrono::duration_cast<std::chrono::nanoseconds>(
    std::chrono::duration<double>(workgroup_text::retryDelay));

}  // namespace

bool LoopsModel::isOpen(const std::string& session) const {
  const auto& open = *model_.state().openIDs;
  return std::ranges::find(open, session) != open.end();
}

// The key is a message id, or one fixed key for a notice that concerns the whole session. It is
// noted only after the transcript took the text, so a notice that could not be shown may still be
// told later.
void LoopsModel::tellOnce(const std::string& session, const std::string& key, const std::string& text) {
  if (skipTold(session, key)) return;
  if (model_.editTranscript(session, [text](ChatTranscript& transcript) { transcript.addNotice(text); })) {
    noteSkipTold(session, key);
  }
}

bool LoopsModel::workgroupKnows(const std::string& session, const std::string& id) const {
  if (const auto seen = workgroupSeen_.find(session); seen != workgroupSeen_.end() && seen->second.contains(id)) {
    return true;
  }
  const auto pushed = workgroupPushed_.find(session);
  return pushed != workgroupPushed_.end() &&
         std::ranges::any_of(pushed->second, [&](const DispatchMessage& message) { return message.id == id; });
}

// Only stores the message, without looking for the same id; workgroupAutoCheck later moves the
// whole list into a search.
void LoopsModel::addWorkgroupPushed(const std::string& session, const DispatchMessage& message) {
  workgroupPushed_[session].push_back(message);
}

// Starts at most one search per session. The first return leaves waiting pushed messages in place,
// and when a search is the cause, workgroupFound checks again at its end. If automatic requests
// are off or the session has no role, the waiting messages are dropped instead. The flag `pushed`
// decides only whether such a refusal may be told, so retries and unread counts stay silent.
void LoopsModel::workgroupAutoCheck(const std::string& session, bool pushed) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::optional<std::string> dispatchID = model_.topics().dispatch->reportedID(session);
  if (!dispatchID || !isOpen(session) || workgroupChecking_.contains(session)) return;
  if (workgroupIsOff(session)) {
    workgroupPushed_.erase(session);
    if (pushed) tellOnce(session, coordination_texts::autoOffKey(), workgroup_text::notRun(coordination_texts::autoOff));
    return;
  }
  if (model_.persona(session).empty()) {
    workgroupPushed_.erase(session);
    if (!pushed || workgroupNoRoleTold_.contains(session)) return;
    const std::string notice = workgroup_text::noRoleNotice();
    if (model_.editTranscript(session, [notice](ChatTranscript& transcript) { transcript.addNotice(notice); })) {
      workgroupNoRoleTold_.insert(session);
    }
    return;
  }
  // Set before the search starts, because workgroupSearch can reach workgroupFound, which clears
  // it, before it returns here.
  workgroupChecking_.insert(session);
  const auto seen = workgroupSeen_.find(session);
  // The search gets its own copy of the seen ids, since the main thread may add to the set while
  // the worker reads it.
  StringSet seenNow = seen == workgroupSeen_.end() ? StringSet{} : seen->second;
  std::vector<DispatchMessage> pushedNow;
  if (const auto waiting = workgroupPushed_.find(session); waiting != workgroupPushed_.end()) {
    pushedNow = std::move(waiting->second);
    workgroupPushed_.erase(waiting);
  }
  workgroupSearch(session, *dispatchID, std::move(seenNow), std::move(pushedNow));
}

// The parameters are taken by value because the coroutine goes on after workgroupAutoCheck has
// returned.
QCoro::Task<> LoopsModel::workgroupSearch(std::string session, std::string dispatchID, StringSet seen,
                                          std::vector<DispatchMessage> pushed) {
  QPointer<LoopsModel> self(this);
  const std::shared_ptr<MCPManager> mcp = model_.topics().mcp->mcp();
  if (!mcp) {
    workgroupFound(session, std::nullopt, true);
    co_return;
  }
  // Skips are told on the main thread, whatever thread the search reports them from.
  SkipNotice onSkip = [self, session](const std::string& id, const std::string& text) {
    // The model and the open session are checked when the posted call runs, not when it is posted,
    // since either may be gone by then.
    postToMain([self, session, id, text] {
      if (self && self->isOpen(session)) self->tellOnce(session, id, text);
    });
  };
  // The search owns its lists and holds the manager by shared pointer, so on the worker it touches
  // no member of this model.
  auto search = [mcp, seen = std::move(seen), pushed = std::move(pushed), onSkip = std::move(onSkip),
                 dispatchID = std::move(dispatchID)](std::stop_token stop) {
    return findWorkgroupRequest(*mcp, seen, pushed, onSkip, MCPCallScope{dispatchID, stop});
  };
  auto answer = co_await onWorker(workers(), this, std::move(search));
  if (!self) co_return;
  // Two layers are tested here: no answer from the worker, and an answer that carries an error.
  // Both count as failed. A search that worked but found nothing goes to the other branch with an
  // empty request, which clears the retry count.
  if (!answer || !*answer) {
    workgroupFound(session, std::nullopt, true);
  } else {
    workgroupFound(session, std::move(**answer), false);
  }
}

void LoopsModel::workgroupFound(const std::string& session, std::optional<FoundRequest> found, bool failed) {
  // This comes first, because workgroupAutoCheck returns at once for a session still marked as
  // checking, and each path below may call it.
  workgroupChecking_.erase(session);
  const auto pushedWaiting = [&] {
    const auto waiting = workgroupPushed_.find(session);
    return waiting != workgroupPushed_.end() && !waiting->second.empty();
  };
  if (failed) {
    // Counts failures in a row. Each one below the limit sets a timer, replacing the session's
    // earlier one; at the limit no timer is set, and the count stays until a search succeeds.
    // Messages pushed meanwhile are searched at once, without waiting for the timer.
    if (isOpen(session) && !workgroupIsOff(session) && workgroupRetries_[session] < workgroup_text::retryMax) {
      ++workgroupRetries_[session];
      QPointer<LoopsModel> self(this);
      retryTimers_.insert_or_assign(session, model_.env().timers->after(retryDelay, this, [self, session] {
        if (self) self->workgroupAutoCheck(session, false);
      }));
      if (pushedWaiting()) workgroupAutoCheck(session, false);
      return;
    }
  } else {
    workgroupRetries_.erase(session);
  }
  // The session may have closed or been switched off during the search. A request found for it is
  // then let go without being marked as seen, so a later search can find it again.
  if (!found || !isOpen(session) || workgroupIsOff(session)) {
    if (pushedWaiting()) workgroupAutoCheck(session, false);
    return;
  }
  runWorkgroupRequest(session, *found);
  if (pushedWaiting()) workgroupAutoCheck(session, false);
}

void LoopsModel::runWorkgroupRequest(const std::string& session, const FoundRequest& found) {
  const DispatchMessage& message = found.message;
  // Marked before the gate below, so a refused request is not examined again by later searches.
  workgroupSeen_[session].insert(message.id);
  // The last word before anything runs by itself: a message whose sender's keys changed, or that this
  // client's own opening did not verify, is never run, whoever found it.
  if (!workgroup_gate::autoCandidate(message, {found.group})) {
    const auto reason = workgroup_gate::skipReason(message, {found.group});
    tellOnce(session, message.id, workgroup_text::notRun(reason.value_or("")));
    return;
  }
  const std::shared_ptr<WorkgroupReplies> replies = workgroupReplies(session);
  if (!message.replyTo.empty()) replies->sent()->answered(message.replyTo);
  const std::int64_t run = ++workgroupRuns_[session];
  model_.topics().dispatch->workgroupRequestTaken(session);
  // A message without execution data counts as hop 0 and its reply as hop 1; a request at hop 2
  // gets a reply at hop 3.
  const std::int64_t hop = message.execution ? message.execution->hop : 0;
  const auto notice = [&](std::string text) {
    model_.editTranscript(session, [text = std::move(text)](ChatTranscript& transcript) { transcript.addNotice(text); });
  };
  notice(workgroup_text::running(message.kind, found.from.alias, hop, run));
  if (!message.e2eWarning.empty()) {
    notice(std::string(coordination_texts::warningHead) + dispatch_text::line("⚠ " + message.e2eWarning));
  }
  const std::string persona = model_.persona(session);
  const std::string prompt = workgroup_text::prompt(message, found.group, found.from, hop, persona);
  // The reply book is filled before the prompt is queued or sent, so the hop, the expected reply
  // and the hands are in place when the run reaches the prompt.
  replies->note(prompt, hop + 1);
  SessionsAndRuns& s = model_.state();
  const auto running = s.runs->find(session);
  if (running != s.runs->end()) replies->joinRun(hop + 1);
  replies->expect(WorkgroupReply{message.id, found.group.id, found.from.alias, hop + 1});
  replies->setHands(WorkgroupHands::make(persona, found.group, hop));
  if (running != s.runs->end()) {
    running->second->queue->append(prompt);
    // The queue on display belongs to the selected session, so a prompt queued for another one
    // must not replace it.
    if (*s.selectedID == session) s.queued = running->second->queue->snapshot();
    return;
  }
  if (!model_.send(prompt, {}, {}, session, {})) notice(coordination_texts::requestNotRun(message.id));
}

// The book decides whether the message still counts as waiting: the notice appears only if expire
// gives an alias. For a closed session the book is not touched.
void LoopsModel::workgroupExpired(const std::string& session, const std::string& id) {
  if (!isOpen(session)) return;
  const std::shared_ptr<WorkgroupSent> sent = workgroupReplies(session)->sent();
  if (const auto alias = sent->expire(id, sent->now())) {
    const std::string text = WorkgroupSent::expiredNotice(*alias);
    model_.editTranscript(session, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
  }
}

}  // namespace quv::app
