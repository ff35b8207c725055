// Whether the tail of a running command's output shows it waiting for keyboard input: a password or
// confirmation prompt, an "Enter …:" line or a question on the last line.
#pragma once

#include <string_view>

namespace quv::input_prompt {

// Lines longer than this (in characters) are output, never a prompt.
inline constexpr std::size_t longestPrompt = 200;

bool isWaiting(std::string_view tail);

}  // namespace quv::input_prompt
