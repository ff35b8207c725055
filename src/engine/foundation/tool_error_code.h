// Reduces the error text of a failed tool call to one short snake_case code, so that run traces can
// count failures by kind.
#pragma once

#include <string>
#include <string_view>

namespace quv::tool_error_code {

// A "snake_case_word:" code, else the word after "error: ", else a code from known phrases, else "error".
std::string of(std::string_view errorText);

}  // namespace quv::tool_error_code
