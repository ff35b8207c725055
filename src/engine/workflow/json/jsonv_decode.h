// JSONV::decode: the strict parser of the exact JSON model. It keeps members in document order (a repeated
// key keeps its first position and takes its last value) and every number's literal text, accepts only
// well-formed UTF-8 without zero bytes, and fails with one short English message that names, for most
// faults, the byte offset at which it was found.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

enum class JSONDecodeFault {
  invalidUTF8,
  unexpectedEnd,
  extraData,
  exceededMaxDepth,
  invalidLiteral,
  invalidCharacterInValue,
  invalidNumber,
  expectedCommaOrBracket,
  keyNotString,
  expectedColon,
  expectedCommaOrBrace,
  controlCharacterInString,
  invalidEscapeCharacter,
  invalidEscape,
};

struct JSONDecodeFailure {
  JSONDecodeFault fault = JSONDecodeFault::invalidUTF8;
  std::optional<std::size_t> offset;  // the byte offset the message names, for the faults that name one
  std::string description;            // "expected ':' at 5", "unexpected end of JSON input", …

  const std::string& describe() const { return description; }
  friend bool operator==(const JSONDecodeFailure&, const JSONDecodeFailure&) = default;
};

namespace JSONV {

// The deepest a value may lie: the top-level value is at depth 0, a container's members one deeper.
inline constexpr std::size_t kMaxDepth = 9999;

// The single JSON value of the input's UTF-8 bytes; no partial value on failure.
std::expected<JV, JSONDecodeFailure> decode(std::string_view bytes);

}  // namespace JSONV
}  // namespace quv::workflow
