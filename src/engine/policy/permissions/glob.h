// Glob matchers for permission rules: file-path globs ("*" within one folder level, "**" across levels)
// and command/URL globs ("*" matches anything). Command globs compile to anchored ICU expressions kept in
// one process-wide cache of 512 entries; path globs run on `PathGlob`, and go to that form only for texts
// it does not handle (invalid UTF-8, carriage returns).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/policy/permissions/path_glob.h"

namespace quv::glob {

// File-path glob: "**" at the end is any text, "**/" any number of whole folders (none included), a single
// "*" any run without "/", "?" one character other than "/"; every other character matches itself.
// `whenUndecided` is the answer when the match cannot be completed (time limit); callers that refuse on a
// match pass true so that a pathological path cannot slip past them.
bool matches(std::string_view pattern, std::string_view path, bool whenUndecided = false);
// The same with a pattern compiled once.
bool matches(const PathGlob& pattern, std::string_view path, bool whenUndecided = false);

// Command or URL glob: "*" is any run of characters, "?" any one. With `refusing` true (deny and ask rules)
// "*" also runs across line breaks and an undecided match counts as a match.
bool matchesCommand(std::string_view pattern, std::string_view text, bool refusing = false);

// Whole-name match with "*" (any run, none included) and "?" (one character), compared byte by byte.
// Linear memory, time bounded by the product of the two lengths.
bool simpleGlob(std::string_view pattern, std::string_view name);

// The anchored expressions the two matchers compile (for tests and diagnostics).
std::string pathExpression(std::string_view pattern);
std::string commandExpression(std::string_view pattern);

inline constexpr std::size_t kCacheLimit = 512;
std::size_t cacheSize();
void resetCache();  // for tests

}  // namespace quv::glob
