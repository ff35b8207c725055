// Positions in a composer text as the text view counts them, in UTF-16 code units, the way between those
// positions and the UTF-8 the rest of the system holds, and literal replacement in a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv {

struct UTF16Range {
  std::size_t location = 0;
  std::size_t length = 0;
  friend bool operator==(const UTF16Range&, const UTF16Range&) = default;
};

namespace composer_text {

// The UTF-16 length of the UTF-8 text's first `bytes` bytes.
std::size_t unitsBefore(std::string_view utf8, std::size_t bytes);
// Every occurrence of `what` (not empty) replaced by `with`, from left to right without overlap.
std::string replacingAll(std::string_view text, std::string_view what, std::string_view with);

}  // namespace composer_text
}  // namespace quv
