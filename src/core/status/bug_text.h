// Texts of bug reports: the label of a report's status and the operating-system line a report carries.
#pragma once

#include <string>
#include <string_view>

namespace quv::bug_text {

// Longest operating-system line, in characters, "Linux " included.
inline constexpr std::size_t osLineLength = 100;

// "open", "taken" and "closed" (exactly) as their labels; any other value as one line of untrusted text.
std::string status(std::string_view status);
// "Linux " and the version text with every "Version " removed, cut to osLineLength characters in all. The
// app passes the kernel's release and machine name.
std::string os(std::string_view version);

}  // namespace quv::bug_text
