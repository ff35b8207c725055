/*
 * Matches the payload from left to right against fixed text, with `rest` holding what is still
 * unread, so the first mismatch gives nothing and leaves the payload to the full parse.
 */
#include "engine/providers/anthropic_delta_line.h"

#include "engine/json/plain_json_scan.h"

namespace quv::anthropic_delta_line {

using plain_json_scan::take;
using plain_json_scan::takeIndex;
using plain_json_scan::takeString;

std::optional<Delta> read(std::string_view payload, std::string& scratch, bool wellFormed) {
  std::string_view rest = payload;
  if (!take(rest, R"({"type":"content_block_delta","index":)")) return std::nullopt;
  const auto index = takeIndex(rest);
  if (!index || !take(rest, R"(,"delta":{"type":")")) return std::nullopt;
  Delta delta{*index, false, {}};
  if (take(rest, R"(text_delta","text":")")) {
    delta.thinking = false;
  } else if (take(rest, R"(thinking_delta","thinking":")")) {
    delta.thinking = true;
  } else {
    return std::nullopt;
  }
  const auto text = takeString(rest, scratch, wellFormed);
  // After the text only the two closing braces may remain: a further member makes the result
  // nothing.
  if (!text || rest != "}}") return std::nullopt;
  delta.text = *text;
  return delta;
}

}  // namespace quv::anthropic_delta_line
