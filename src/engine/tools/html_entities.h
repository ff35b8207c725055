// Character references in the text of a fetched page: numeric ones and a short table of named ones.
#pragma once

#include <string>
#include <string_view>

namespace quv::html_entities {

// The text with every reference replaced that is whole (an "&", at most ten characters, a ";") and known:
// decimal and hexadecimal numbers naming a Unicode scalar, and the 27 names of the table (case-sensitive;
// "nbsp" gives a plain space, "shy", "zwj" and "zwnj" nothing). Anything else stays as written.
std::string decode(std::string_view text);
// The same, appended to `out`.
void appendDecoded(std::string& out, std::string_view text);

}  // namespace quv::html_entities
