// Pieces of the generic text form of failure values: quoted texts and numbers as a debugger shows them.
#pragma once

#include <string>
#include <string_view>

namespace quv::generic_text {

// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);
// The shortest form that reads back, always with a fraction or exponent ("30.0", "1.5", "1e-05").
std::string number(double value);

}  // namespace quv::generic_text
