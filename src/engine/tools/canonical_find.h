// Finding text the way a reader sees it: canonically equivalent forms match (a precomposed "é" matches
// "e" with a combining accent) and a match never starts or ends inside a character made of several code
// points. Ranges are byte offsets into the original text, whose bytes are never changed.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quv::canonical_find {

using Range = std::pair<std::size_t, std::size_t>;  // [begin, end) in bytes

// The non-overlapping occurrences of `needle` in `haystack`, left to right, at most `max` of them
// (0: all). Both must be valid UTF-8; an empty needle has no occurrence.
std::vector<Range> occurrences(std::string_view haystack, std::string_view needle, std::size_t max = 0);

}  // namespace quv::canonical_find
