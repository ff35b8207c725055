// The services a run reaches through the agent's fields: hook commands, the session's goal, language-
// server diagnostics and the auto mode's record of user prompts. Each is an interface so the run works
// with whatever the app wires in, or with nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"

namespace quv {

enum class HookEvent { sessionStart, userPromptSubmit, preCompact, stop, subagentStop, notification };

// What the hooks of one event decided, folded into one answer.
struct HookOutcome {
  bool blocked = false;
  std::string reason;
  std::string context;  // text the hooks asked to add to the model's context
};

class Hooks {
 public:
  virtual ~Hooks() = default;
  // Runs the hooks of `event`; a hook that fails to run is folded into the outcome, never thrown.
  virtual HookOutcome fire(HookEvent event, std::string_view tool, const JSONValue& payload,
                           std::stop_token stop) = 0;
};

// The session's goal, which may keep a run going after an answer without tool calls.
class GoalController {
 public:
  virtual ~GoalController() = default;
  virtual void startRun() = 0;
  // The next prompt that keeps the goal going, or nothing when the run may end.
  virtual std::optional<std::string> nextTurn(const std::string& finalText, std::int64_t segmentTools,
                                              std::int64_t turns, const Usage& usage) = 0;
};

// Diagnostics of files the tools edited, collected by the session's language servers.
class DiagnosticsService {
 public:
  virtual ~DiagnosticsService() = default;
  // The diagnostics gathered since the last drain as one text, or nothing.
  virtual std::optional<std::string> drain(std::stop_token stop) = 0;
  virtual void afterEdit(std::string_view path) = 0;
};

// The auto mode's view of the session: every user prompt is told to it.
class AutoModeNotes {
 public:
  virtual ~AutoModeNotes() = default;
  virtual void noteUser(std::string_view prompt) = 0;
};

}  // namespace quv
