// RunLoop: the state and steps of one run of an Agent: the start, the turns (injected messages, the
// compaction check, the model call, the turn end) and the one way out, finish(), which records the
// outcome in the session.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/agent/agent.h"
#include "engine/agent/model_call_recovery.h"
#include "engine/agent/tool_execution.h"
#include "engine/foundation/call_hint.h"
#include "engine/foundation/tool_context.h"
#include "engine/policy/permissions/permission_gate.h"

namespace quv {

// The compaction check at a turn start: the limit to compact with, or nothing when no compaction is
// due. A provider count at the limit with an estimate that lags behind forces a summary (limit 1).
std::optional<std::int64_t> compactionLimit(std::int64_t compactAt, std::int64_t lastCallTokens,
                                            std::int64_t estimate);

class RunLoop {
 public:
  // `emitAll`, when given, takes the events of a model answer in batches (and may leave the vector
  // empty); without it they go to `emit` one by one as they come, so `emit` can stop the run at once.
  RunLoop(const AgentConfig& agent, std::function<void(EngineEvent)> emit, std::stop_token stop,
          std::function<void(std::vector<EngineEvent>&)> emitAll = {});
  RunResult run(const std::string& prompt, const std::vector<PreparedImage>& images,
                const std::vector<std::string>& attachments);

  // The user's home folder: `configured` when given, else $HOME, else the password database.
  static std::string homeFolder(const std::string& configured);

 private:
  using Call = ToolCall;
  // How a step left the run: go on, or end with this result.
  using Step = std::optional<RunResult>;

  RunResult early(RunResult::Subtype subtype, std::optional<std::string> message, std::string reason) const;
  RunResult finish(RunResult::Subtype subtype, std::optional<std::string> message = std::nullopt);
  RunResult turnLoop();
  Step turnStart();
  Step injectMessages();
  Step inject(const std::string& text);
  Step compactionCheck();
  void mergeLaterTools();
  Step turnEnd(const std::vector<Block>& blocks, const std::optional<std::string>& stopReason);
  Step continuation();
  // A failed model call: nothing when the turn starts again, else the run's end.
  Step recover(const ModelError& error, bool deltaSeen, bool blocksEmpty);
  // The compaction after a context overflow; the failure's text when it did not happen.
  std::optional<std::string> compactOverflow();
  // The tool phase: runs the calls and records their results as the next user message.
  Step runToolCalls(const std::vector<Call>& calls);
  bool cancelled() const { return stop_.stop_requested(); }
  template <class E>
  void emit(E event) {
    emit_(EngineEvent{std::move(event)});
  }
  std::optional<std::string> append(const SessionEvent& event);  // the error's text when it failed
  // An event of a model answer: held back in `held` when events go on in batches, else emitted now.
  template <class E>
  void hold(std::vector<EngineEvent>& held, E event) {
    if (emitAll_) {
      held.emplace_back(std::move(event));
    } else {
      emit(std::move(event));
    }
  }
  // Hands on the events held back and leaves `held` empty.
  void emitHeld(std::vector<EngineEvent>& held);

  const AgentConfig& agent_;
  std::function<void(EngineEvent)> emit_;
  std::function<void(std::vector<EngineEvent>&)> emitAll_;
  std::stop_token stop_;

  MonoTime started_;
  Usage usage_;
  std::int64_t turns_ = 0;
  std::int64_t lastCallTokens_ = 0;
  std::optional<std::string> errorKind_;
  std::optional<TransportStage> requestStage_;
  bool outputLimited_ = false;
  bool pseudoToolCall_ = false;
  bool wrapUpSent_ = false;
  std::int64_t segmentTools_ = 0;
  SessionMeta meta_;
  bool titleSet_ = false;
  std::optional<PermissionGate> gate_;
  std::vector<Message> messages_;
  std::optional<std::string> preamble_;
  ToolContext context_;
  std::vector<std::shared_ptr<Tool>> tools_;
  ToolsByName toolsByName_;
  model_call_recovery::State recovery_;
  CallHint callHint_;
  tool_run_guard::StuckCallback stuck_;
};

}  // namespace quv
