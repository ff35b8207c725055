// Schema patterns in ICU syntax: the dot, "$", "\d", "\s" and "\Z" rewritten to the dialect's meaning, a
// leading "]" of a class and "[" and "&" inside one made literal, and the word escapes refused (their
// Unicode rules differ between the engines).
#include <algorithm>

#include "engine/workflow/json/jschema.h"

namespace quv::workflow {
namespace {

// Tab, line feed, vertical tab, form feed, carriage return, the four separator controls, the space, next line
// and every Unicode separator.
constexpr std::string_view kSpaceSet = "\\t\\n\\x0B\\f\\r\\x1C-\\x1F \\x{85}\\p{Z}";

// The length of the UTF-8 scalar that starts at `at`.
std::size_t scalarLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size() - at);
}

}  // namespace

std::expected<std::string, JSchemaPatternError> JSchema::translatePattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  auto refuse = [&](std::string_view why) {
    return std::unexpected(JSchemaPatternError{"pattern " + goQuote(pattern) + ": " + std::string(why)});
  };
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::size_t length = scalarLength(pattern, i);
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const std::size_t nextLength = scalarLength(pattern, i + 1);
      const char e = pattern[i + 1];
      if (nextLength == 1) {
        switch (e) {
          case 'd': out += "\\p{Nd}"; break;
          case 'D': out += "\\P{Nd}"; break;
          case 's':
            if (!inClass) out.push_back('[');
            out += kSpaceSet;
            if (!inClass) out.push_back(']');
            break;
          case 'S':
            if (inClass) return refuse("\\S inside a character class is not supported");
            out += "[^";
            out += kSpaceSet;
            out.push_back(']');
            break;
          case 'Z': out += "\\z"; break;
          case 'b':
          case 'B':
          case 'w':
          case 'W': return refuse(std::string("\\") + e + " (Unicode word rules) is not supported");
          default: out.push_back('\\'); out.push_back(e);
        }
      } else {
        out += pattern.substr(i, 1 + nextLength);
      }
      i += 1 + nextLength;
      continue;
    }
    if (!inClass) {
      if (c == '$') {
        out += "(?:\\n?\\z)";
      } else if (c == '.') {
        out += "[^\\n]";
      } else if (c == '[') {
        inClass = true;
        out.push_back('[');
        if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
          out.push_back('^');
          ++i;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
          out += "\\]";
          ++i;
        }
      } else {
        out += pattern.substr(i, length);
      }
    } else if (c == ']') {
      inClass = false;
      out.push_back(']');
    } else if (c == '[') {
      out += "\\[";
    } else if (c == '&') {
      out += "\\&";
    } else {
      out += pattern.substr(i, length);
    }
    i += length;
  }
  return out;
}

}  // namespace quv::workflow
