/*
 * Converts a sandbox policy to its text and back, matching case exactly.
 */
#include "engine/foundation/sandbox_policy.h"

namespace quv {

std::string_view sandboxPolicyText(SandboxPolicy policy) {
  switch (policy) {
    case SandboxPolicy::off: return "off";
    case SandboxPolicy::readOnly: return "readOnly";
    case SandboxPolicy::workspaceWrite: return "workspaceWrite";
  }
  return "off";
}

std::optional<SandboxPolicy> sandboxPolicyFromText(std::string_view text) {
  // Reading compares against sandboxPolicyText, so spellings stay in one place, but a new policy
  // must join this list.
  for (SandboxPolicy p : {SandboxPolicy::off, SandboxPolicy::readOnly, SandboxPolicy::workspaceWrite}) {
    if (sandboxPolicyText(p) == text) return p;
  }
  return std::nullopt;
}

}  // namespace quv
