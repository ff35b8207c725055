// SandboxPolicy: how shell commands of a run are confined.
#pragma once

#include <optional>
#include <string_view>

namespace quv {

enum class SandboxPolicy {
  off,             // "off"
  readOnly,        // "readOnly"
  workspaceWrite,  // "workspaceWrite"
};

std::string_view sandboxPolicyText(SandboxPolicy policy);
// Any other text gives nothing.
std::optional<SandboxPolicy> sandboxPolicyFromText(std::string_view text);

}  // namespace quv
