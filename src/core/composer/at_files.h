// @-file attachment blocks as the transcript reads them back: the head of a stored block and its one-line
// display row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv::at_files {

// What a block's head says about it.
struct Summary {
  std::string path;  // the label as the user wrote it
  bool dir = false;
  std::int64_t count = 0;  // lines of a file block, entries of a folder block
  bool truncated = false;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// The head of the block the text begins with (looked for within its first 4096 UTF-16 units); nothing when
// the text does not begin with a block head.
std::optional<Summary> summary(std::string_view text);
// "⎿ @" + the path without control characters + the count ("(3 lines)", "(first 2000 lines)",
// "(1 entry)"); nothing when the text is no block.
std::optional<std::string> row(std::string_view text);

}  // namespace quv::at_files
