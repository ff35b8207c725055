// EngineEvent: what a run tells its consumer while it works, in the order it happens; the last event of
// every run is `Result`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/foundation/message.h"
#include "engine/foundation/tool.h"
#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv {

// The auto-mode classifier's verdict on one call.
struct AutoVerdict {
  enum class Kind { allowed, blocked, ask };
  Kind kind = Kind::ask;
  std::string reason;
  friend bool operator==(const AutoVerdict&, const AutoVerdict&) = default;
};

struct EngineEvent {
  struct TextDelta {
    std::string text;
    friend bool operator==(const TextDelta&, const TextDelta&) = default;
  };
  struct ThinkingDelta {
    std::string text;
    friend bool operator==(const ThinkingDelta&, const ThinkingDelta&) = default;
  };
  struct AssistantMessage {
    Message message;
    friend bool operator==(const AssistantMessage&, const AssistantMessage&) = default;
  };
  struct ToolStarted {
    std::string id;
    std::string name;
    JSONValue input;
    friend bool operator==(const ToolStarted&, const ToolStarted&) = default;
  };
  struct ToolFinished {
    std::string id;
    ToolOutput output;
    friend bool operator==(const ToolFinished&, const ToolFinished&) = default;
  };
  struct PermissionWaited {
    std::string id;
    double seconds = 0;
    friend bool operator==(const PermissionWaited&, const PermissionWaited&) = default;
  };
  struct ToolEnded {
    std::string id;
    double secondsAgo = 0;
    friend bool operator==(const ToolEnded&, const ToolEnded&) = default;
  };
  struct Compacted {
    std::string trigger;
    friend bool operator==(const Compacted&, const Compacted&) = default;
  };
  struct CompactFailed {
    std::string text;
    friend bool operator==(const CompactFailed&, const CompactFailed&) = default;
  };
  struct AutoJudged {
    std::string id;
    std::optional<AutoVerdict> verdict;
    friend bool operator==(const AutoJudged&, const AutoJudged&) = default;
  };
  struct QueuedPrompt {
    std::string text;
    friend bool operator==(const QueuedPrompt&, const QueuedPrompt&) = default;
  };
  struct TaskNotification {
    std::string text;
    friend bool operator==(const TaskNotification&, const TaskNotification&) = default;
  };
  struct GoalTurn {
    std::string text;
    friend bool operator==(const GoalTurn&, const GoalTurn&) = default;
  };
  struct DiagnosticsInjected {
    std::string text;
    friend bool operator==(const DiagnosticsInjected&, const DiagnosticsInjected&) = default;
  };
  struct CallUsage {
    Usage usage;
    friend bool operator==(const CallUsage&, const CallUsage&) = default;
  };
  struct StreamRetry {
    std::string reason;
    friend bool operator==(const StreamRetry&, const StreamRetry&) = default;
  };
  // A rate-limited call waits this long before it is sent again.
  struct RateLimitWait {
    double seconds = 0;
    friend bool operator==(const RateLimitWait&, const RateLimitWait&) = default;
  };
  // The outcome is kept behind a shared immutable pointer so the rarest case does not make every
  // event as large as a run result.
  struct Result {
    explicit Result(RunResult r) : result_(std::make_shared<const RunResult>(std::move(r))) {}
    const RunResult& result() const { return *result_; }
    friend bool operator==(const Result& a, const Result& b) { return *a.result_ == *b.result_; }

   private:
    std::shared_ptr<const RunResult> result_;
  };

  std::variant<TextDelta, ThinkingDelta, AssistantMessage, ToolStarted, ToolFinished, PermissionWaited, ToolEnded,
               Compacted, CompactFailed, AutoJudged, QueuedPrompt, TaskNotification, GoalTurn, DiagnosticsInjected,
               CallUsage, StreamRetry, RateLimitWait, Result>
      value;

  // The case's name, e.g. "textDelta", "result".
  std::string_view kindName() const;

  friend bool operator==(const EngineEvent&, const EngineEvent&) = default;
};

}  // namespace quv
