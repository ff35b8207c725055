#include "engine/workflow/contract/fixed.h"

#include <cstdlib>
#include <memory>

namespace quv::workflow::Fixed {
namespace {

// The patterns are constants: one that does not compile is a fault of this program.
std::shared_ptr<const Regex> compileFixed(std::string_view pattern) {
  auto compiled = Regex::compile(pattern);
  if (!compiled) std::abort();
  return std::move(*compiled);
}

}  // namespace

const Regex& titleShape() {
  static const std::shared_ptr<const Regex> pattern = compileFixed(titleShapePattern);
  return *pattern;
}

const Regex& criterionID() {
  static const std::shared_ptr<const Regex> pattern = compileFixed(criterionIDPattern);
  return *pattern;
}

const Regex& semanticRevision() {
  static const std::shared_ptr<const Regex> pattern = compileFixed(semanticRevisionPattern);
  return *pattern;
}

const Regex& contentBinding() {
  static const std::shared_ptr<const Regex> pattern = compileFixed(contentBindingPattern);
  return *pattern;
}

bool matches(const Regex& pattern, std::string_view text) {
  const auto matched = pattern.matchesWhole(text);
  return matched && *matched;
}

std::optional<TitleParts> title(std::string_view text) {
  const auto found = titleShape().search(text);
  if (!found || !*found) return std::nullopt;
  const auto& groups = (*found)->groups;
  const auto group = [&](std::size_t i) {
    const auto& range = groups.at(i);
    return range ? std::string(text.substr(range->first, range->second - range->first)) : std::string();
  };
  return TitleParts{group(1), group(2), group(3)};
}

}  // namespace quv::workflow::Fixed
