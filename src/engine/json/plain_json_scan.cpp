/*
 * Both functions walk an index over the text and shorten `rest` only once the token is accepted,
 * so a refusal leaves `rest` as it was. A number is only stepped over, not converted. A string is
 * read by hopping between the bytes nextSpecial stops at, and is copied only if it holds escapes.
 */
#include "engine/json/plain_json_scan.h"

#include "engine/base/text.h"

namespace quv::plain_json_scan {

bool takeNumber(std::string_view& rest) {
  const auto digit = [&](std::size_t at) { return at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; };
  std::size_t at = !rest.empty() && rest.front() == '-' ? 1 : 0;
  const std::size_t first = at;
  if (!digit(at)) return false;
  if (rest[at] == '0') {
    ++at;
  } else {
    while (digit(at)) ++at;
  }
  // Counts integer digits only, without the sign.
  if (at - first > 18) return false;
  if (at < rest.size() && rest[at] == '.') {
    ++at;
    if (!digit(at)) return false;
    while (digit(at)) ++at;
  }
  // The digit test refuses leading zeros: in "01" the index stops after the 0 and finds the 1.
  if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E' || digit(at))) return false;
  rest.remove_prefix(at);
  return true;
}

std::optional<std::string_view> takeString(std::string_view& rest, std::string& scratch, bool wellFormed) {
  bool escaped = false;
  bool wide = false;  // a byte beyond ASCII: the bytes are checked as UTF-8
  std::size_t copied = 0;  // with escapes: the bytes before this are in `scratch`
  for (std::size_t at = nextSpecial(rest, 0, wide); at < rest.size(); at = nextSpecial(rest, at, wide)) {
    const char c = rest[at];
    if (c == '"') {
      const std::string_view raw = rest.substr(0, at);
      // Checking the raw bytes is enough, since decoding only swaps ASCII for ASCII.
      if (wide && !wellFormed && !text::isValidUTF8(raw)) return std::nullopt;
      std::string_view text = raw;
      if (escaped) {
        scratch.append(raw.substr(copied));
        text = scratch;
      }
      rest.remove_prefix(at + 1);
      return text;
    }
    if (c != '\\' || at + 1 >= rest.size()) return std::nullopt;  // a control character, or a cut escape
    char decoded = 0;
    switch (rest[at + 1]) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      default: return std::nullopt;  // \u and anything else: the full parse decides
    }
    // Cleared at the first escape only, so a string without escapes leaves earlier contents alone.
    if (!escaped) scratch.clear();
    escaped = true;
    scratch.append(rest.substr(copied, at - copied));
    scratch += decoded;
    // Steps over the letter too, so an escaped quote does not end the string.
    at += 2;
    copied = at;
  }
  return std::nullopt;
}

}  // namespace quv::plain_json_scan
