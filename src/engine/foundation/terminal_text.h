// The plain text a person would see on screen from a terminal program's raw output: escape sequences
// removed, carriage returns and backspaces applied, trailing white space trimmed from every line.
#pragma once

#include <string>
#include <string_view>

namespace quv::terminal_text {

std::string plain(std::string_view output);

}  // namespace quv::terminal_text
