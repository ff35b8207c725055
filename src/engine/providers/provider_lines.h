// Line helpers shared by the providers' stream parsers and request builders: the payload of a
// server-sent-event data line, the counts a parser reads from a line's document, the short quote of an
// unreadable line, and endpoint URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_dom.h"

namespace quv::provider_lines {

// The payload of a "data:" line, trimmed of blanks (tabs and space separators) at both ends, after the
// line itself was trimmed the same way; nothing for every other line (events, comments, blank lines).
std::optional<std::string_view> ssePayload(std::string_view line);

// The whole-number member `key` of `object`; 0 when it is missing or no whole number in range.
std::int64_t countOf(const json::DOMView& object, std::string_view key);
// The same of a member already found (or not).
std::int64_t countOf(const std::optional<json::DOMView>& member);
// The text of a member already found; empty when it is missing or no string.
std::string_view textOf(const std::optional<json::DOMView>& member);

// The first 200 user-perceived characters of a text, for error messages about unreadable lines.
std::string quoteStart(std::string_view text);

// `base` with one path component appended: one "/" between them, never two.
std::string appendPath(std::string_view base, std::string_view component);

}  // namespace quv::provider_lines
