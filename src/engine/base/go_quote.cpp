/*
 * Works byte by byte in one pass; the bytes of multi-byte UTF-8 characters are all 128 or above
 * and pass through unchanged.
 */
#include "engine/base/go_quote.h"

namespace quv::text {

std::string goQuote(std::string_view utf8, DeleteByte del) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // Compared as unsigned, so bytes from 128 up never count as below 0x20. Byte 27 is written
        // as 1 and b.
        if (byte < 0x20 || (byte == 0x7f && del == DeleteByte::escaped)) {
          out += "\\x";
          out.push_back(hex[byte >> 4]);
          out.push_back(hex[byte & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace quv::text
