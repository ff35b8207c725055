/*
 * Writes text as JSON string literals. A single routine does the escaping for two forms, which
 * differ only in the treatment of U+2028 and U+2029. The append functions add to the caller's
 * buffer, and the encode functions wrap them to return a new string.
 */
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::JSONIndent {
namespace {

// One string literal; `escapeSeparators` says whether U+2028 and U+2029 are escaped.
void appendLiteral(std::string& out, std::string_view text, bool escapeSeparators) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  // First byte not yet copied: plain bytes go out in runs, and each escape first flushes the run
  // before it.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // In UTF-8 the two separators are E2 80 A8 and E2 80 A9, and the bound on i + 2 keeps the
    // reads inside the text.
    const bool separator = escapeSeparators && byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
    if (byte >= 0x20 && byte != '"' && byte != '\\' && !separator) continue;
    out.append(text, runStart, i - runStart);
    switch (byte) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (separator) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // Steps over the two remaining bytes, so `runStart` lands after the whole character.
          i += 2;
        } else {
          out += "\\u00";
          out.push_back(hex[byte >> 4]);
          out.push_back(hex[byte & 0xF]);
        }
    }
    runStart = i + 1;
  }
  out.append(text, runStart, text.size() - runStart);
  out.push_back('"');
}

}  // namespace

void appendString(std::string& out, std::string_view text) { appendLiteral(out, text, true); }

void appendStringCanonical(std::string& out, std::string_view text) { appendLiteral(out, text, false); }

std::string encodeStringCanonical(std::string_view text) {
  std::string out;
  appendStringCanonical(out, text);
  return out;
}

std::string encodeString(std::string_view text) {
  std::string out;
  appendString(out, text);
  return out;
}

}  // namespace quv::workflow::JSONIndent
