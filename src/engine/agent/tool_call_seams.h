// What the tool phase needs beyond the agent's fields: the pre- and post-tool hooks with their
// decisions, and the session's auto mode that judges calls the gate would ask about.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/agent/auto_classifier_call.h"
#include "engine/json/json_value.h"
#include "engine/policy/hooks/hook_runner.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/session/engine_event.h"

namespace quv {

enum class ToolHookEvent { preToolUse, postToolUse };

// Runs the hooks of the event for the tool and folds their answers; never fails.
using FireToolHook =
    std::function<HookOutcome(ToolHookEvent event, std::string_view tool, const JSONValue& payload, std::stop_token)>;

// The session's auto mode as the tool phase uses it.
class AutoJudge {
 public:
  virtual ~AutoJudge() = default;
  // Auto mode was switched off after repeated blocks.
  virtual bool isOff() = 0;
  // The verdict on a call the gate would ask about by default: from a remembered allowance, or from the
  // classifier (called at most once); a classifier failure becomes an ask verdict.
  virtual AutoVerdict decide(const std::string& tool, const JSONValue& input, const PermissionGate& gate,
                             const std::string& sessionID, const ClassifierCall& classify, std::stop_token stop) = 0;
  // Records a user prompt for the classifier's view of the session.
  virtual void noteUser(const std::string& prompt) = 0;
  // Records a call for the classifier's view of the session.
  virtual void noteCall(const std::string& tool, const JSONValue& input) = 0;
};

}  // namespace quv
