// Pieces of a reader of stream payloads of one exact JSON form, for the few forms a service sends most of
// an answer in: each takes its token from the front of the text left, or gives false / nothing and leaves
// the payload to the full parse. None accepts text the full parse would refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quv::plain_json_scan {

// Takes `expected` from the front of `rest`.
bool take(std::string_view& rest, std::string_view expected);

// A whole number without sign, fraction or exponent that fits 64 bits (eighteen digits at most).
std::optional<std::int64_t> takeIndex(std::string_view& rest);

// The string whose opening quote was taken, up to and without its closing quote (taken too): well-formed
// UTF-8 whose escapes are the one-letter ones. Decoded: a view into `rest`, or into `scratch` when the string
// held escapes.
std::optional<std::string_view> takeString(std::string_view& rest, std::string& scratch);

}  // namespace quv::plain_json_scan
