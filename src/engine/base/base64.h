// Standard base64 (RFC 4648, alphabet with "+" and "/"): encoding without line breaks, and strict
// decoding for keys, signatures and tokens, where a sloppy text must not pass for a valid one. Also the
// URL-safe alphabet without padding, in its one canonical spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::base64 {

// The standard base64 text of some bytes, padded with "=", without line breaks.
std::string encode(std::string_view bytes);

// The bytes of a standard base64 text, or nothing when the text is not one: its length must be a multiple
// of 4, padding ("=" or "==") is required and may only end it, and nothing else is allowed (no white space,
// no line breaks, no URL-safe letters). Bits left over in the last character before the padding are ignored,
// or, with LeftOverBits::refused, must be zero, so that the text is the one `encode` writes. "" gives "".
enum class LeftOverBits { ignored, refused };
std::optional<std::string> decode(std::string_view text, LeftOverBits leftOver = LeftOverBits::ignored);

// Base64url without padding (RFC 4648 section 5: "-" and "_" in place of "+" and "/", no "=").
std::string encodeURL(std::string_view bytes);

// The bytes of an unpadded base64url text, or nothing when the text is not the one text encodeURL writes
// for them: only letters, digits, "-" and "_"; no length of 1 more than a multiple of 4; and no set bits
// left over in the last character, so that no two texts decode to the same bytes. "" gives "".
std::optional<std::string> decodeURL(std::string_view text);

}  // namespace quv::base64
