// The contents the plan-writing child writes and the crash test expects.
#pragma once

#include <string>
#include <string_view>

namespace quv::workflow::init_test {

inline constexpr std::string_view kOldThree = "three as it was\n";

// Large enough that a write takes several system calls: lines of the one character.
inline std::string planText(char mark) {
  std::string out;
  for (int line = 0; line < 4096; ++line) out += std::string(63, mark) + "\n";
  return out;
}

}  // namespace quv::workflow::init_test
