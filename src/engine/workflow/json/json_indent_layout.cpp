/*
 * Lays JSON text out again by copying its tokens, not by printing parsed values. The trimmed text
 * is parsed once, only to learn whether it is valid. A single pass then drops the old whitespace
 * and puts in new; it checks no syntax itself, so the parse must come first.
 */
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::JSONIndent {
namespace {

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void newLine(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

}  // namespace

std::expected<std::string, std::string> indent(std::string_view bytes) {
  std::size_t first = 0;
  std::size_t last = bytes.size();
  while (first < last && isJSONSpace(bytes[first])) ++first;
  while (last > first && isJSONSpace(bytes[last - 1])) --last;
  const std::string_view text = bytes.substr(first, last - first);
  if (auto parsed = JSONV::decode(text); !parsed)
    return std::unexpected("contract is not JSON: " + parsed.error().describe());

  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isJSONSpace(c)) continue;
    switch (c) {
      case '"': {
        // A backslash advances two bytes, so an escaped quote does not end the string, and
        // brackets or commas inside a string are not taken for structure.
        const std::size_t start = i++;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        out.append(text, start, i - start + 1);
        break;
      }
      case '{':
      case '[': {
        out.push_back(c);
        std::size_t next = i + 1;
        while (next < text.size() && isJSONSpace(text[next])) ++next;
        // An empty container is closed at once, without raising `depth`, so "[ ]" becomes "[]".
        if (next < text.size() && text[next] == (c == '{' ? '}' : ']')) {
          out.push_back(text[next]);
          i = next;
        } else {
          newLine(out, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        newLine(out, --depth);
        out.push_back(c);
        break;
      case ',':
        out.push_back(',');
        newLine(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace quv::workflow::JSONIndent
