// The texts the Bash tool answers with, in one place (the refusal of fixed waits is in sleep_recognizer.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::bash_messages {

inline constexpr std::string_view commandRequired = "command is required";
inline constexpr std::string_view noOutput = "(no output)";
inline constexpr std::string_view cancelled = "cancelled";

inline std::string invalidUntil(std::string_view why) { return "invalid until: " + std::string(why); }
inline std::string directoryNotFound(std::string_view value) { return "directory not found: " + std::string(value); }
inline std::string exitCode(std::int32_t status) { return "(exit code " + std::to_string(status) + ")"; }
inline std::string timedOut(std::int64_t seconds) { return "timed out after " + std::to_string(seconds) + "s"; }
inline std::string cutLine(std::uint64_t removed) {
  return "\n\u2026 (" + std::to_string(removed) + " more characters cut)";
}

}  // namespace quv::bash_messages
