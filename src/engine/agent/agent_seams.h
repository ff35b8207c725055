// The services a run reaches through the agent's fields: hook commands, the session's goal, language-
// server diagnostics. Each is an interface so the run works with whatever the app wires in, or with nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"
#include "engine/policy/hooks/hook_config.h"
#include "engine/policy/hooks/hook_runner.h"

namespace quv {

// Fires the user's hooks: the configured commands (CommandHooks) or, in tests, a fake.
class HookFiring {
 public:
  virtual ~HookFiring() = default;
  // Runs the hooks of `event` that fit `tool`; a hook that fails to run is folded into the outcome, never thrown.
  virtual HookOutcome fire(HookEvent event, std::string_view tool, const JSONValue& payload,
                           std::stop_token stop) = 0;
};

// The hook commands of the settings.
class CommandHooks final : public HookFiring {
 public:
  explicit CommandHooks(Hooks hooks) : hooks_(std::move(hooks)) {}
  HookOutcome fire(HookEvent event, std::string_view tool, const JSONValue& payload, std::stop_token stop) override {
    const JSONObject* object = payload.asObject();
    return hooks_.fire(event, tool, object ? *object : JSONObject{}, stop);
  }

 private:
  Hooks hooks_;
};

// The session's goal, which may keep a run going after an answer without tool calls.
class GoalController {
 public:
  virtual ~GoalController() = default;
  virtual void startRun() = 0;
  // Called when a turn ends without tool calls: `segmentTools` counts the tool calls since the run started or
  // since the last goal prompt, `turns` and `usage` are the run's totals so far. Gives the next prompt that
  // keeps the goal going, or nothing when the run may end. A stop on `stop` (the run's) cuts short any
  // model call it makes.
  virtual std::optional<std::string> nextTurn(const std::string& finalText, std::int64_t segmentTools,
                                              std::int64_t turns, const Usage& usage, std::stop_token stop) = 0;
};

// Diagnostics of files the tools edited, collected by the session's language servers.
class DiagnosticsService {
 public:
  virtual ~DiagnosticsService() = default;
  // The diagnostics gathered since the last drain as one text, or nothing.
  virtual std::optional<std::string> drain(std::stop_token stop) = 0;
  virtual void afterEdit(std::string_view path) = 0;
};

}  // namespace quv
