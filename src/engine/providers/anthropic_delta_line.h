// The payload of the usual text or thinking delta of a Messages API answer, read without a JSON parse: the
// service sends most of an answer as payloads of exactly one form, and a full parse of each cost more than
// everything else done with the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv::anthropic_delta_line {

struct Delta {
  std::int64_t index = 0;
  bool thinking = false;  // a thinking_delta; a text_delta otherwise
  std::string_view text;  // decoded: a view into the payload, or into `scratch` when the text held escapes
};

// The delta of a payload that is exactly
//   {"type":"content_block_delta","index":N,"delta":{"type":"text_delta","text":"..."}}
// or the same with "thinking_delta" and "thinking", with no blank between tokens, N a plain whole number and a
// text of well-formed UTF-8 whose escapes are the one-letter ones. Nothing for every other payload, which is left
// to the full parse: a payload read here gives what that parse would. `wellFormed`: the payload is known to be
// well-formed UTF-8, and its text is not checked again.
std::optional<Delta> read(std::string_view payload, std::string& scratch, bool wellFormed = false);

}  // namespace quv::anthropic_delta_line
