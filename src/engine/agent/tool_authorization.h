// Authorization of one tool call: the tool lookup, the input checks, the pre-tool hooks, the permission
// gate, the run's allowance, the auto-mode classifier and finally the user, in that order. Every decision
// taken by the gate, a hook, the run allowance, the classifier or the user leaves a permission record;
// the user's session grants reach the run's gate and the session's meta file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "engine/agent/agent.h"
#include "engine/agent/tool_call_seams.h"
#include "engine/base/clock.h"
#include "engine/foundation/run_stopped.h"
#include "engine/foundation/write_target.h"
#include "engine/policy/permissions/permission_gate.h"
#include "engine/session/session_meta.h"

namespace quv {

struct Authorization {
  struct Denied {
    ToolOutput output;  // the refusal, with the error flag
  };
  struct Allowed {
    std::shared_ptr<Tool> tool;
    PermissionMode mode = PermissionMode::defaultMode;  // the mode in effect for the call
    std::string hookContext;                            // what the pre-tool hooks added
    std::optional<WriteTarget> writeTarget;             // the file the gate examined
    bool readOnly = false;                              // the gate allowed it as a read-only action
  };
  std::variant<Denied, Allowed> value;

  bool allowed() const { return std::holds_alternative<Allowed>(value); }
};

// What the tool phase adds to the agent's fields.
struct ToolCallServices {
  FireToolHook hooks;                    // none: no hooks
  std::shared_ptr<AutoJudge> autoMode;   // none: no auto mode
  std::string classifierSystemPrompt;    // the classifier's system text
  Duration classifierTimeout = std::chrono::seconds(60);
  Clock* clock = &Clock::system();
};

namespace tool_authorization {

inline constexpr std::string_view runStopped = runStoppedReason;
// The denial of a call that needs approval in a run without an approval handler.
inline constexpr std::string_view noApprovalHandler = "no approval handler";
inline constexpr std::string_view pathChanged =
    "denied: the path changed while it was checked (a folder on it became a link) — check the path and try again";

// The refusal for an input key spelled in another letter case than the schema's property, or nothing.
std::optional<std::string> inputKeyCase(const ToolSpec& spec, const JSONValue& input);
// The refusal for an input that carries a compaction trim mark.
std::string trimMarkRefusal();
// The permission record's source text.
std::string_view sourceText(PermissionDecision::Source source);
// Asks the user through `approval` on a thread of its own; a stop answers deny with `runStopped` at once,
// whatever the user does later.
ApprovalDecision waitForApproval(const AgentConfig::Approval& approval, const ToolApprovalRequest& request,
                                 std::stop_token stop);

// Authorizes one call. `gate` and `meta` are the run's own and may change (auto mode found off, session
// grants). Never fails.
Authorization authorize(const AgentConfig& agent, const ToolCallServices& services, const std::string& id,
                        const std::string& name, const JSONValue& input, const ToolsByName& byName,
                        PermissionGate& gate, SessionMeta& meta, const std::function<void(EngineEvent)>& emit,
                        std::stop_token stop);

}  // namespace tool_authorization

}  // namespace quv
