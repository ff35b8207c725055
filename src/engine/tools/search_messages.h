// The texts the Glob and Grep tools answer with, in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/base/text.h"

namespace quv::search_messages {

// A path as the answers show it: ill-formed UTF-8 replaced.
inline std::string printable(std::string_view path) {
  return text::isValidUTF8(path) ? std::string(path) : text::repairUTF8(path);
}

inline constexpr std::string_view patternRequired = "pattern is required";
inline constexpr std::string_view noMatches = "(no matches)";
inline constexpr std::string_view cancelled = "cancelled";

inline std::string notAFolder(std::string_view path) { return "not a folder: " + std::string(path); }
inline std::string notFound(std::string_view path) { return "not found: " + std::string(path); }
inline std::string readDenied(std::string_view path) {
  return "permission denied: " + std::string(path) + " is covered by a Read deny rule";
}
inline std::string badPattern(std::string_view pattern) { return "bad pattern: " + std::string(pattern); }
inline std::string unknownMode(std::string_view mode) { return "unknown output_mode " + std::string(mode); }
// The closing note of a Grep answer that names the files whose search ran out of time, in walk order
// (the first twenty, and how many more).
inline std::string timedOutNote(std::span<const std::string> labels) {
  constexpr std::size_t kMostNamed = 20;
  std::string names;
  for (std::size_t i = 0; i < labels.size() && i < kMostNamed; ++i) names += (i ? ", " : "") + printable(labels[i]);
  if (labels.size() > kMostNamed) names += " and " + std::to_string(labels.size() - kMostNamed) + " more";
  return "[the pattern timed out on " + names + "; the lines of " + (labels.size() == 1 ? "that file" : "those files") +
         " are left out]";
}
inline std::string patternFailed(std::string_view label, std::string_view why) {
  return "the pattern failed on " + std::string(label) + ": " + std::string(why);
}

}  // namespace quv::search_messages
