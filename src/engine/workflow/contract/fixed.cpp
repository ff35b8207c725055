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

// Each pattern compiled on its first use, by one thread however many ask, and kept for the process.
template <const std::string_view& Pattern>
const Regex& held() {
  static const std::shared_ptr<const Regex> pattern = compileFixed(Pattern);
  return *pattern;
}

}  // namespace

const Regex& titleShape() { return held<titleShapePattern>(); }
const Regex& criterionID() { return held<criterionIDPattern>(); }
const Regex& semanticRevision() { return held<semanticRevisionPattern>(); }
const Regex& contentBinding() { return held<contentBindingPattern>(); }

std::expected<bool, RegexError> matchWhole(const Regex& pattern, std::string_view text) {
  return pattern.matchesWhole(text);
}

bool matches(const Regex& pattern, std::string_view text) {
  const auto matched = matchWhole(pattern, text);
  return matched && *matched;
}

std::expected<std::optional<TitleParts>, RegexError> searchTitle(std::string_view text) {
  const auto found = titleShape().search(text);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  const auto& groups = (*found)->groups;
  const auto group = [&](std::size_t i) {
    const auto& range = groups.at(i);
    return range ? std::string(text.substr(range->first, range->second - range->first)) : std::string();
  };
  return TitleParts{group(1), group(2), group(3)};
}

std::optional<TitleParts> title(std::string_view text) {
  auto found = searchTitle(text);
  return found ? std::move(*found) : std::nullopt;
}

}  // namespace quv::workflow::Fixed
