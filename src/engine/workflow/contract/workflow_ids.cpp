/*
 * Reads issue and merge-request references and tests agent owner labels, all by plain byte
 * comparison. issueKey builds on parse to give equal issues equal keys.
 */
#include "engine/workflow/contract/workflow_ids.h"

#include <limits>

namespace quv::workflow::WorkflowIDs {
namespace {

constexpr std::string_view kOwnerPrefix = "agent::";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Ref> parse(std::string_view text) {
  Ref ref;
  // The prefix is matched with its case, so "gh-12" keeps its letters and fails at the digit test.
  if (text.starts_with("GH-")) {
    text.remove_prefix(3);
  } else if (text.starts_with('#')) {
    text.remove_prefix(1);
  } else if (text.starts_with('!')) {
    text.remove_prefix(1);
    ref.mergeRequest = true;
  }
  // This refuses a bare prefix, the number 0 and leading zeros such as "#012".
  if (text.empty() || text.front() == '0') return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t number = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test runs before multiplying, so the sum cannot wrap. After 1844674407370955161 a digit
    // 5 gives exactly the maximum and passes, while 6 is refused.
    if (number > (kMax - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  ref.number = number;
  return ref;
}

std::string issueKey(std::string_view text) {
  if (const auto ref = parse(text); ref && !ref->mergeRequest) return "#" + std::to_string(ref->number);
  // The different first character keeps unchanged texts from colliding with issue keys.
  return "=" + std::string(text);
}

bool isUpperAlnum4(std::string_view text) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (!isDigit(c) && !(c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

bool isAgentOwner(std::string_view text) {
  return text.starts_with(kOwnerPrefix) && isUpperAlnum4(text.substr(kOwnerPrefix.size()));
}

}  // namespace quv::workflow::WorkflowIDs
