// ICU regular expressions over UTF-8 with byte offsets, a time limit and a cancellation check,
// so a runaway pattern from a user or a model cannot hang the caller. Never use std::regex.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

struct RegexError {
  enum class Kind { compile, timeLimit, cancelled, other };
  Kind kind = Kind::other;
  std::string message;  // for `compile`: ICU's error name and the position, e.g. "U_REGEX_MISSING_CLOSE_BRACKET at offset 3"
  std::string describe() const { return message; }
};

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiline = false;  // ^ and $ at line ends
  bool dotAll = false;     // . matches line breaks
  bool literal = false;    // the pattern is plain text
  friend bool operator==(const RegexOptions&, const RegexOptions&) = default;
};

struct RegexLimits {
  std::chrono::milliseconds timeLimit{2000};  // 0 = none
  std::stop_token stop;                       // checked while matching
};

// Byte offsets into the searched UTF-8 text; an unmatched group has no range.
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;  // groups[0] is the whole match
};

class RegexMatcher;

// A compiled pattern; immutable and shareable between threads.
class Regex {
 public:
  // Compiles through a small process-wide LRU of recent patterns.
  static std::expected<std::shared_ptr<const Regex>, RegexError> compile(std::string_view pattern,
                                                                         RegexOptions options = {});
  static void resetCache();  // for tests

  const std::string& pattern() const { return pattern_; }
  const RegexOptions& options() const { return options_; }

  // First match at or after byte offset `from`.
  std::expected<std::optional<RegexMatch>, RegexError> search(std::string_view utf8, std::size_t from = 0,
                                                              const RegexLimits& limits = {}) const;
  // Whether the pattern matches the whole text.
  std::expected<bool, RegexError> matchesWhole(std::string_view utf8, const RegexLimits& limits = {}) const;
  // Whether the pattern matches anywhere.
  std::expected<bool, RegexError> matchesAnywhere(std::string_view utf8, const RegexLimits& limits = {}) const;
  // Every non-overlapping match, up to `max` (0 = all).
  std::expected<std::vector<RegexMatch>, RegexError> findAll(std::string_view utf8, std::size_t max = 0,
                                                             const RegexLimits& limits = {}) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }
  Regex(std::string pattern, RegexOptions options, std::shared_ptr<Impl> impl);

 private:
  std::string pattern_;
  RegexOptions options_;
  std::shared_ptr<Impl> impl_;
};

// A reusable matcher for many searches with one pattern on one thread (Grep over many lines).
class RegexMatcher {
 public:
  explicit RegexMatcher(std::shared_ptr<const Regex> regex, RegexLimits limits = {});
  ~RegexMatcher();
  RegexMatcher(RegexMatcher&&) noexcept;
  RegexMatcher& operator=(RegexMatcher&&) noexcept;

  std::expected<std::optional<RegexMatch>, RegexError> search(std::string_view utf8, std::size_t from = 0);

  // Searching many pieces of one text (the lines of a file) without setting up for each: `setText`
  // takes the text (by reference: it must outlive the searches), then `matchesIn` tells whether the
  // pattern matches inside bytes [begin, end), with that range taken as the whole input — anchors and
  // word boundaries see its ends and nothing beyond them — exactly as `search` of that piece alone
  // would. The time limit applies to each `matchesIn`.
  std::expected<void, RegexError> setText(std::string_view utf8);
  std::expected<bool, RegexError> matchesIn(std::size_t begin, std::size_t end);

  // Whether a match of the pattern in the piece [begin, end) of the text set by `setText`, taken as the
  // whole input, starts and ends within bytes [from, to) of it: only starts in that window are tried,
  // while assertions and look-arounds see the whole piece. `hitEnd` tells whether the search looked at
  // `to`, so that a larger window could find what this one did not.
  struct WindowResult {
    bool found = false;
    bool hitEnd = false;
  };
  std::expected<WindowResult, RegexError> matchesInWindow(std::size_t begin, std::size_t end, std::size_t from,
                                                          std::size_t to);
  // Whether a match of the pattern in the piece [begin, end) of the text, taken as the whole input,
  // starts at one of `starts` (byte offsets of the text, ascending, at characters' starts): only those
  // starts are tried.
  std::expected<bool, RegexError> matchesStartingAt(std::size_t begin, std::size_t end,
                                                    std::span<const std::size_t> starts);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quv
