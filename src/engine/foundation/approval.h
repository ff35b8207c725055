// What the user is asked when a tool call needs approval, and the answer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/json/json_value.h"

namespace quv {

// Where an always-allow rule is saved.
enum class RuleScope { project, user };

inline constexpr std::array<RuleScope, 2> allRuleScopes{RuleScope::project, RuleScope::user};
std::string_view ruleScopeText(RuleScope scope);  // "project", "user"
// Exact, case-sensitive; any other text gives nothing.
std::optional<RuleScope> ruleScopeFromText(std::string_view text);

struct ToolApprovalRequest {
  std::string toolUseID;
  std::string toolName;
  JSONValue input;
  std::string reason;                        // why the call needs approval
  std::optional<std::string> suggestedRule;  // what allow-for-the-session would grant
  std::optional<std::string> persistRule;    // what allow-always would keep
  friend bool operator==(const ToolApprovalRequest&, const ToolApprovalRequest&) = default;
};

struct ApprovalDecision {
  struct AllowOnce {
    friend bool operator==(const AllowOnce&, const AllowOnce&) = default;
  };
  struct AllowForSession {  // run and grant `rule` for the rest of the session
    std::optional<std::string> rule;
    friend bool operator==(const AllowForSession&, const AllowForSession&) = default;
  };
  struct AllowAlways {  // run and keep the request's persistRule in that scope's settings
    RuleScope scope = RuleScope::project;
    friend bool operator==(const AllowAlways&, const AllowAlways&) = default;
  };
  struct Deny {
    std::string reason;
    friend bool operator==(const Deny&, const Deny&) = default;
  };

  std::variant<AllowOnce, AllowForSession, AllowAlways, Deny> value;

  static ApprovalDecision allowOnce() { return {AllowOnce{}}; }
  static ApprovalDecision allowForSession(std::optional<std::string> rule) {
    return {AllowForSession{std::move(rule)}};
  }
  static ApprovalDecision allowAlways(RuleScope scope) { return {AllowAlways{scope}}; }
  static ApprovalDecision deny(std::string reason) { return {Deny{std::move(reason)}}; }

  friend bool operator==(const ApprovalDecision&, const ApprovalDecision&) = default;
};

}  // namespace quv
