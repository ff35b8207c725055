// What the permission gate answers for one tool call: allow, ask or deny, why, and what decided it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct PermissionDecision {
  enum class Kind { allow, ask, deny };
  enum class Source { rule, protectedPath, plant, privateAddress, mode, session, defaultSource, hook, runAllowed };

  Kind kind = Kind::ask;
  std::string reason;  // English; shown to the user and written to permission events
  Source source = Source::defaultSource;

  friend bool operator==(const PermissionDecision&, const PermissionDecision&) = default;
};

namespace permission_decision {
std::string_view rawValue(PermissionDecision::Kind kind);
std::optional<PermissionDecision::Kind> kindFromRaw(std::string_view text);
// "private" for privateAddress and "run-allowed" for runAllowed; the others are their case names.
std::string_view rawValue(PermissionDecision::Source source);
std::optional<PermissionDecision::Source> sourceFromRaw(std::string_view text);
}  // namespace permission_decision

}  // namespace quv
