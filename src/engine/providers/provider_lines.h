// Line helpers shared by the providers' stream parsers and request builders: the payload of a
// server-sent-event data line, the short quote of an unreadable line, and endpoint URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::provider_lines {

// The payload of a "data:" line, trimmed of blanks (tabs and space separators) at both ends, after the
// line itself was trimmed the same way; nothing for every other line (events, comments, blank lines).
std::optional<std::string_view> ssePayload(std::string_view line);

// The first 200 user-perceived characters of a text, for error messages about unreadable lines.
std::string quoteStart(std::string_view text);

// `base` with one path component appended: one "/" between them, never two.
std::string appendPath(std::string_view base, std::string_view component);

}  // namespace quv::provider_lines
