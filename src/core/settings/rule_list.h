// RuleList: the three permission lists of a settings file ("permissions" → "allow", "ask", "deny"), and
// RuleFileError, what an edit of one of them fails with.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

enum class RuleList { allow, ask, deny };

namespace rule_list {

inline constexpr std::array<RuleList, 3> allCases{RuleList::allow, RuleList::ask, RuleList::deny};
// "allow", "ask", "deny": the member name in the file.
std::string_view rawValue(RuleList list);
// Exactly one of the three names; anything else gives nothing.
std::optional<RuleList> fromRaw(std::string_view text);
// 허용, 묻기, 거부.
std::string_view label(RuleList list);

}  // namespace rule_list

struct RuleFileError {
  enum class Kind { notAList, badRule };
  Kind kind = Kind::notAList;
  RuleList list = RuleList::allow;  // notAList
  std::filesystem::path file;       // notAList
  std::string rule;                 // badRule: the rule exactly as given

  static RuleFileError notAList(RuleList list, std::filesystem::path file) {
    return {Kind::notAList, list, std::move(file), {}};
  }
  static RuleFileError badRule(std::string rule) { return {Kind::badRule, RuleList::allow, {}, std::move(rule)}; }
  std::string describe() const;
  friend bool operator==(const RuleFileError&, const RuleFileError&) = default;
};

}  // namespace quv
