/*
 * Decides by plain byte tests whether a name can serve as a GitLab path.
 */
#include "engine/workflow/newproject/workflow_new_core.h"

#include <algorithm>

namespace quv::workflow::workflow_new_core {
namespace {

constexpr std::size_t kMaxNameBytes = 100;

// Unlike std::isalnum this ignores the locale and accepts negative char values, so the bytes of a
// Hangul name are simply rejected.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool validName(std::string_view name) {
  // The empty test must come first, since front() on an empty view is undefined.
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (!isAsciiAlnum(name.front())) return false;
  const auto allowed = [](char c) { return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_'; };
  if (!std::ranges::all_of(name, allowed)) return false;
  return !name.ends_with(".git") && !name.ends_with(".atom");
}

}  // namespace quv::workflow::workflow_new_core
