// Direct requests over the local bus: a delivery judged, admitted once within the sender's rate, read back for
// the receiving session through the dispatch tools and their key filter, and run (sent, or queued behind the
// session's run) only when the read-back says it is a request whose signature was verified against the pinned
// key. One read per session is in flight; every refusal the user should know of leaves one notice.
#include <QtCore/QPointer>

#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/localbus/local_bus_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/status/direct_run_text.h"
#include "core/status/dispatch_text.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/dispatch/e2e_texts.h"
#include "engine/mcp/mcp_manager.h"

namespace quv::app {
namespace {

constexpr std::string_view unsignedKey = "direct:";
constexpr std::string_view offKey = "direct-off";
constexpr std::string_view unknownSender = "?";

bool isOpen(const AppModel& model, const std::string& session) {
  const auto& open = *model.state().openIDs;
  return std::ranges::find(open, session) != open.end();
}

}  // namespace

bool LocalBusModel::tell(const std::string& session, const std::string& text) {
  return model_.editTranscript(session, [text](ChatTranscript& transcript) { transcript.addNotice(text); });
}

void LocalBusModel::tellOnce(const std::string& session, const std::string& key, const std::string& text) {
  LoopsTopic& loops = *model_.topics().loops;
  if (loops.skipTold(session, key)) return;
  if (tell(session, text)) loops.noteSkipTold(session, key);
}

void LocalBusModel::busWake(const BusSessionRef& session, const WakeInfo& wake) {
  QUV_REQUIRE_MAIN_THREAD();
  if (session.clientKind != dispatch::clientKind || !isOpen(model_, session.sessionId)) return;
  const std::string& id = session.sessionId;
  switch (direct_run::judge(wake, session)) {
    case direct_run::Verdict::show:
      return;
    case direct_run::Verdict::unsignedRequest:
      tellOnce(id, std::string(unsignedKey) + wake.id, direct_run_text::unsignedRequest(wake.id));
      return;
    case direct_run::Verdict::run:
      break;
  }
  if (!directSeen_[id].insert(wake.id).second) return;
  if (model_.topics().loops->workgroupIsOff(id)) {
    tellOnce(id, std::string(offKey), direct_run_text::off());
    return;
  }
  const std::string sender = direct_run::sender(wake).value_or(std::string(unknownSender));
  const DirectRunLimiter::Result verdict = directLimiter_.check(sender, model_.env().clock->now());
  if (verdict.allowed) {
    directQueue_[id].push_back(wake);
    drainDirect(id);
  } else if (verdict.first) {
    tell(id, direct_run_text::limited(sender));
  }
}

void LocalBusModel::drainDirect(const std::string& session) {
  if (directDraining_.contains(session)) return;
  const auto queue = directQueue_.find(session);
  if (queue == directQueue_.end() || queue->second.empty()) return;
  directDraining_.insert(session);
  readDirect(session, queue->second.front().id);
}

QCoro::Task<> LocalBusModel::readDirect(std::string session, std::string id) {
  QPointer<LocalBusModel> self(this);
  std::optional<DispatchMessage> message;
  const std::shared_ptr<MCPManager> mcp = model_.topics().mcp->mcp();
  if (mcp) {
    // The read speaks for the session that received the request, not for the selected one.
    auto read = [mcp, session, id](std::stop_token stop) -> std::optional<DispatchMessage> {
      auto tools = DispatchTools::find(*mcp);
      if (!tools) return std::nullopt;
      auto answer = tools->read(id, MCPCallScope{session, stop});
      if (answer) return std::move(*answer);
      // A sealed request the key filter could not open (changed on its way, or not sealed by its sender's
      // keys) is one whose signature did not verify: the user is told, as for any request not verified.
      const DispatchError* refused = answer.error().dispatch();
      if (!refused || refused->kind != DispatchError::Kind::server || !e2e_texts::isReadNotOpened(refused->text)) {
        return std::nullopt;
      }
      DispatchMessage unopened;
      unopened.id = id;
      unopened.kind = "request";
      return unopened;
    };
    auto answer = co_await onWorker(*model_.env().workers, this, std::move(read));
    if (!self) co_return;
    if (answer) message = std::move(*answer);
  }
  directRead(session, message);
}

void LocalBusModel::directRead(const std::string& session, const std::optional<DispatchMessage>& message) {
  directDraining_.erase(session);
  if (auto queue = directQueue_.find(session); queue != directQueue_.end() && !queue->second.empty()) {
    queue->second.erase(queue->second.begin());
  }
  const auto next = [&] { drainDirect(session); };
  if (!isOpen(model_, session) || !message) return next();
  // A verified message whose sender's key is not the pinned one carries a warning: not run either.
  if (!direct_run::accept(message->kind, message->e2e) || !message->e2eWarning.empty()) {
    tell(session, direct_run_text::notVerified(message->id));
    return next();
  }
  if (model_.topics().loops->workgroupIsOff(session)) return next();

  const int run = ++directRuns_[session];
  const std::string from = dispatch_text::line(message->from.agent.empty() ? message->from.sessionID
                                                                           : message->from.agent);
  tell(session, direct_run_text::running(from, run));
  const std::string prompt = direct_run_text::prompt(*message);
  SessionsAndRuns& s = model_.state();
  if (const auto running = s.runs->find(session); running != s.runs->end()) {
    running->second->queue->append(prompt);
    if (*s.selectedID == session) s.queued = running->second->queue->snapshot();
  } else if (!model_.send(prompt, {}, {}, session, {})) {
    tell(session, direct_run_text::notRun(message->id));
  }
  next();
}

}  // namespace quv::app
