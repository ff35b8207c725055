// The texts every wrapped CLI session gives the CLI's model.
#pragma once

#include <string_view>

namespace quv::wrapper_texts {

// The answer of the tool calls still open when the user interrupts the turn.
inline constexpr std::string_view interruptedByUser = "interrupted by the user";

}  // namespace quv::wrapper_texts
