// Building blocks shared by the text kit's sources; not for use outside them.
#pragma once

#include <cstddef>
#include <string>

namespace quv::text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// One decoded scalar: an ill-formed sequence gives U+FFFD and the length of its maximal subpart.
struct Step {
  char32_t scalar;
  std::size_t length;
  bool valid;
};

// Decodes the scalar at p (n > 0 bytes available).
Step decodeStep(const unsigned char* p, std::size_t n);
// Decodes the scalar that ends at byte `end` (end > 0), as a forward decode of p would see it.
Step decodeBefore(const unsigned char* p, std::size_t end);
// Number of leading ASCII bytes.
std::size_t asciiRun(const unsigned char* p, std::size_t n);
void appendUTF8(std::string& out, char32_t c);

inline bool isContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace quv::text::detail
