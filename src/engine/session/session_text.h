// Text shaping shared by the recap and the memory digests: white-space runs folded to single spaces,
// scalar-counted cuts and the removal of control characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv::sessiontext {

// Splits at every run of Unicode white space (line breaks included), drops empty pieces and joins the
// pieces with single spaces.
std::string collapseWhitespace(std::string_view utf8);
// The last `count` Unicode scalars (all of the text when it has fewer).
std::string_view scalarSuffix(std::string_view utf8, std::size_t count);
// Removes every scalar of general category Cc.
std::string removeControls(std::string_view utf8);
// At most `limit` scalars: a longer text keeps `limit` − 1 of them and gets "…".
std::string clip(std::string_view utf8, std::size_t limit);

}  // namespace quv::sessiontext
