/*
 * Two patterns, compiled on first use, search the text as given, then a phrase table searches a
 * lowercased copy; the first hit decides. A pattern that does not compile or match yields nothing,
 * so the next step still runs and a code comes back in the end.
 */
#include "engine/foundation/tool_error_code.h"

#include <array>
#include <memory>
#include <utility>

#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace quv::tool_error_code {

namespace {

constexpr std::size_t kMaxCodeBytes = 64;

// Scanned top down, so a text holding two phrases gets the code of the earlier row: "command not
// found, timed out" gives timeout. The phrases must be lowercase, as they are sought in lowered
// text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKinds{{
    {"refused a fixed wait", "sleep_refused"},
    {"explicit yes", "needs_confirm"},
    {"timed out", "timeout"},
    {"is not unique", "not_unique"},
    {"must differ", "no_change"},
    {"not found", "not_found"},
    {"no such file", "not_found"},
    {"denied", "denied"},
    {"invalid input", "invalid_input"},
}};

std::shared_ptr<const Regex> compiled(std::string_view pattern) {
  auto regex = Regex::compile(pattern);
  return regex ? *regex : nullptr;
}

const Regex* codeRe() {
  // At least one underscore is required, so "not_found: x" gives not_found while "agent: prompt is
  // required" falls through.
  static const std::shared_ptr<const Regex> re = compiled(R"((?:^|[\t\n\f\r (-])([a-z][a-z0-9]*(?:_[a-z0-9]+)+):)");
  return re.get();
}

const Regex* wordRe() {
  static const std::shared_ptr<const Regex> re =
      compiled(R"((?:^|[\t\n\f\r (])error: ([a-z][a-z0-9_]*)(?![A-Za-z0-9_]))");
  return re.get();
}

// Group 1 of the first match whose word is short enough.
std::optional<std::string> firstWord(const Regex* re, std::string_view text) {
  if (!re) return std::nullopt;
  auto matches = re->findAll(text);
  if (!matches) return std::nullopt;
  for (const RegexMatch& match : *matches) {
    if (match.groups.size() < 2 || !match.groups[1]) continue;
    auto [begin, end] = *match.groups[1];
    if (end - begin <= kMaxCodeBytes) return std::string(text.substr(begin, end - begin));
  }
  return std::nullopt;
}

}  // namespace

std::string of(std::string_view errorText) {
  if (auto code = firstWord(codeRe(), errorText)) return *code;
  if (auto word = firstWord(wordRe(), errorText)) return *word;
  std::string lowered = text::lowercased(errorText);
  for (const auto& [phrase, code] : kKinds) {
    if (lowered.find(phrase) != std::string::npos) return std::string(code);
  }
  return "error";
}

}  // namespace quv::tool_error_code
