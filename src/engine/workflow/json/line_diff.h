// The line difference that previews of Issue bodies and project files show: counts of removed and added
// lines, the first changed lines and the "## " sections that hold a change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow {

struct BodyDiff {
  std::int64_t added = 0;    // lines only in the new text
  std::int64_t removed = 0;  // lines only in the old text
  std::int64_t more = 0;     // changed lines counted but not listed
  // The first 20 changed lines in walk order, each "- " + an old line or "+ " + a new line.
  std::vector<std::string> lines;
  // The sections of the new text that hold a change, each once, in order of first change: the rest of the
  // "## " line above it, "(머리말)" before the first such line.
  std::vector<std::string> sections;

  friend bool operator==(const BodyDiff&, const BodyDiff&) = default;
};

// The most line pairs (old lines × new lines) compared; above it only the line counts are reported, with the
// one section "(너무 커서 줄 비교 안 함)".
inline constexpr std::int64_t kLineDiffMaxPairs = 4'000'000;

// The difference from `old` to `now` over a longest common subsequence of lines. Texts split at every line
// feed (k line feeds give k + 1 lines, empty lines kept); a carriage return that ends a line is not part of
// it, so CR LF and LF texts compare line by line alike. Lines are equal when their bytes are. On a tie of the
// table an added line is walked before a removed one.
BodyDiff lineDiff(std::string_view old, std::string_view now);

}  // namespace quv::workflow
