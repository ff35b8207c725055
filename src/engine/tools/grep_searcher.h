// GrepSearcher: searches the text of one file after another for Grep with one compiled pattern and
// builds each file's entry of the answer. One searcher serves one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/regex.h"
#include "engine/tools/grep_literal.h"
#include "engine/tools/grep_run.h"

namespace quv {

class GrepSearcher {
 public:
  enum class Mode { content, filesWithMatches, count };

  GrepSearcher(std::shared_ptr<const Regex> regex, Mode mode, bool numbers, std::chrono::milliseconds limit,
               std::stop_token stop);

  // Appends `separator` and the entry of one file ("label:" and its lines, "label:count" or the label)
  // to `into`, and tells whether the file has one: when no line matches nothing is appended. An error
  // text when the pattern failed or the search was stopped, and `into` is left as it was. `text` is the
  // file's searchable text, split at line feeds; a CR before a line feed is not part of the line.
  std::expected<bool, std::string> appendEntry(std::string& into, std::string_view separator, std::string_view text,
                                               std::string_view label);

  // The entry of one file alone, or nothing when no line matches.
  std::expected<std::optional<std::string>, std::string> entry(std::string_view text, std::string_view label);

 private:
  std::expected<void, std::string> scan(std::string_view text);
  std::expected<void, std::string> scanAll(std::string_view text);
  std::expected<void, std::string> scanCandidates(std::string_view haystack, std::string_view text, bool byRun);
  std::expected<bool, std::string> line(std::string_view text, std::size_t start, std::size_t end, std::size_t number,
                                        bool holdsLiteral);
  std::string failure(const RegexError& error) const;

  RegexMatcher matcher_;
  grep_literal::Required literal_;
  grep_literal::Finder finder_;
  grep_run::RequiredRun run_;  // for patterns without a literal
  bool caseInsensitive_;
  Mode mode_;
  bool numbers_;
  std::string_view label_;
  std::size_t matches_ = 0;
  std::string* into_ = nullptr;  // the text the entry goes into
  std::string lowered_;  // the text in ASCII lower case, for a case-insensitive literal
};

}  // namespace quv
