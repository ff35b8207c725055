/*
 * Translates decision kinds and sources to their text names and back; both directions scan the
 * same table, so every listed value survives the round trip.
 */
#include "engine/policy/permissions/permission_decision.h"

#include <array>
#include <utility>

namespace quv::permission_decision {
namespace {

using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;

constexpr std::array<std::pair<Kind, std::string_view>, 3> kKinds{{
    {Kind::allow, "allow"}, {Kind::ask, "ask"}, {Kind::deny, "deny"}}};

// A new source needs a row here and a larger array size; without the row it would be written as
// "default" and its own name would not be read back.
constexpr std::array<std::pair<Source, std::string_view>, 9> kSources{{
    {Source::rule, "rule"},
    {Source::protectedPath, "protected"},
    {Source::plant, "plant"},
    {Source::privateAddress, "private"},
    {Source::mode, "mode"},
    {Source::session, "session"},
    {Source::defaultSource, "default"},
    {Source::hook, "hook"},
    {Source::runAllowed, "run-allowed"},
}};

}  // namespace

std::string_view rawValue(Kind kind) {
  for (const auto& [k, text] : kKinds) {
    if (k == kind) return text;
  }
  // A kind missing from the table reads as "ask", not as permission.
  return "ask";
}

std::optional<Kind> kindFromRaw(std::string_view text) {
  for (const auto& [k, raw] : kKinds) {
    if (raw == text) return k;
  }
  // The comparison is exact, so "Allow" gives nothing.
  return std::nullopt;
}

std::string_view rawValue(Source source) {
  for (const auto& [s, text] : kSources) {
    if (s == source) return text;
  }
  return "default";
}

std::optional<Source> sourceFromRaw(std::string_view text) {
  for (const auto& [s, raw] : kSources) {
    if (raw == text) return s;
  }
  return std::nullopt;
}

}  // namespace quv::permission_decision
