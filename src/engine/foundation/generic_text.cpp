/*
 * Renders strings and doubles for failure texts; strings are escaped byte by byte, so UTF-8
 * sequences pass through unchanged.
 */
#include "engine/foundation/generic_text.h"

#include <fmt/format.h>

#include <cmath>

namespace quv::generic_text {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string out = fmt::format("{}", value);
  // 30.0 formats as "30" and becomes "30.0"; "inf" would gain the suffix too without the early
  // return.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace quv::generic_text
