#include "engine/agent/agent.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/agent/run_loop.h"
#include "engine/agent/tool_authorization.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/stream/run_registry.h"

namespace quv {

void PrivateApprovals::insert(const std::string& id) {
  std::lock_guard g(lock);
  ids_.insert(id);
}

bool PrivateApprovals::take(const std::string& id) {
  std::lock_guard g(lock);
  return ids_.erase(id) > 0;
}

std::string Agent::promptBlocked(std::string_view reason) { return "prompt blocked by hook: " + std::string(reason); }

AgentConfig::Approval AgentConfig::denyingApproval() {
  return [](const ToolApprovalRequest&) {
    return ApprovalDecision::deny(std::string(tool_authorization::noApprovalHandler));
  };
}

EngineStream Agent::run(std::string prompt, std::vector<PreparedImage> images,
                        std::vector<std::string> attachments, std::stop_token byCaller) const {
  auto [sink, stream] = makeChannel<EngineEvent>();
  auto self = std::make_shared<const Agent>(*this);
  RunRegistry::shared().start([self, sink, prompt = std::move(prompt), images = std::move(images),
                               attachments = std::move(attachments), byCaller](std::stop_token quit) {
    // The run stops when the consumer drops the stream, the caller stops it or the process quits.
    std::stop_source stop;
    std::stop_callback onDrop(sink.stopToken(), [&stop] { stop.request_stop(); });
    std::stop_callback onStop(byCaller, [&stop] { stop.request_stop(); });
    std::stop_callback onQuit(quit, [&stop] { stop.request_stop(); });
    RunLoop loop(
        self->config_, [&sink](EngineEvent e) { sink.push(std::move(e)); }, stop.get_token(),
        [&sink](std::vector<EngineEvent>& events) { sink.pushAll(events); });
    RunResult result = loop.run(prompt, images, attachments);
    sink.push(EngineEvent{EngineEvent::Result{std::move(result)}});
    sink.close();
  });
  return std::move(stream);
}

RunResult Agent::runHere(const std::string& prompt, const std::vector<PreparedImage>& images,
                         const std::vector<std::string>& attachments, const std::function<void(EngineEvent)>& emit,
                         std::stop_token stop) const {
  RunLoop loop(config_, emit, std::move(stop));
  return loop.run(prompt, images, attachments);
}

void Agent::warm() const {
  auto* warmable = dynamic_cast<WarmableProvider*>(config_.provider.get());
  if (!warmable) return;
  auto meta = config_.store.meta(config_.sessionID);
  if (!meta) return;
  const PermissionMode mode = permission_mode::fromRaw(meta->permissionMode).value_or(PermissionMode::defaultMode);
  auto gate = PermissionGate::make(mode, config_.rules, meta->sessionAllowedTools, meta->cwd, RunLoop::homeFolder(config_.homeDir));
  if (!gate) return;
  ModelRequest request;
  for (const auto& tool : config_.tools) {
    ToolSpec spec = tool->spec();
    if (!gate->hides(spec.name)) request.tools.push_back(std::move(spec));
  }
  if (request.tools.empty()) return;
  request.model = meta->model;
  request.system = config_.system;
  request.maxTokens = config_.maxTokens;
  request.reasoning = config_.reasoning;
  warmable->warm(request);
}

std::vector<Message> Agent::omittingImages(const std::vector<Message>& messages) {
  std::vector<Message> out = messages;
  for (Message& m : out) {
    for (Block& b : m.blocks) {
      if (std::holds_alternative<ImageBlock>(b)) b = TextBlock{std::string(imageOmitted)};
    }
  }
  return out;
}

std::vector<Message> Agent::withPreamble(const std::optional<std::string>& preamble,
                                         const std::vector<Message>& messages) {
  if (!preamble || preamble->empty()) return messages;
  std::vector<Message> out = messages;
  for (Message& m : out) {
    if (m.role != Role::user) continue;
    m.blocks.insert(m.blocks.begin(), TextBlock{*preamble});
    break;
  }
  return out;
}

std::string Agent::wrapUpNotice(std::int64_t left, std::int64_t limit) {
  return "[turn limit] This run is close to its turn limit: " + std::to_string(left) + " of " +
         std::to_string(limit) +
         " model calls left. Stop exploring and do not start new work. Reply now with your final report: what you "
         "found or changed so far, and what is still unverified or not done. A run that reaches the limit is cut "
         "off.";
}

}  // namespace quv
