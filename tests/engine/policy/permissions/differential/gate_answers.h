// What the permission gate answers for a command under deny Bash(rm:*) and under ask Bash(git push:*), in
// every mode where such a rule must hold, and whether the rule held.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/policy/permissions/permission_gate.h"

namespace quv::differential {

inline constexpr std::array<PermissionMode, 4> kRuleModes{PermissionMode::defaultMode, PermissionMode::acceptEdits,
                                                         PermissionMode::autoMode, PermissionMode::bypassPermissions};

// A decision that lets the call run without asking the user: an allow, or in auto mode a question with no rule
// behind it, which the auto-mode classifier answers.
bool letsPass(PermissionMode mode, const PermissionDecision& decision);

struct GateAnswers {
  std::array<PermissionDecision, kRuleModes.size()> underDeny;
  std::array<PermissionDecision, kRuleModes.size()> underAsk;

  bool denied() const;  // deny Bash(rm:*) denied it in every mode
  bool held() const;    // ask Bash(git push:*) let it pass in no mode
  // One line per mode: the answer, what decided it and the reason.
  std::string describe(bool underDenyRule) const;
};

class GateJudge {
 public:
  GateJudge(std::string workingDir, std::string homeDir);
  GateAnswers answer(const std::string& command) const;

 private:
  std::vector<PermissionGate> denying_;
  std::vector<PermissionGate> asking_;
};

}  // namespace quv::differential
