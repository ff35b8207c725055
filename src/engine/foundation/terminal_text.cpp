#include "engine/foundation/terminal_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "engine/base/text.h"

namespace quv::terminal_text {

namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCsi8 = "\xc2\x9b";  // U+009B, the one-character control sequence introducer

// The text cut into user-perceived characters (grapheme clusters).
std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len;
    // Two ASCII characters in a row are always two clusters (CR LF aside, which is treated as LF anyway).
    if (b0 < 0x80 && (s.size() == 1 || static_cast<unsigned char>(s[1]) < 0x80)) {
      len = 1;
    } else {
      len = text::graphemePrefix(s, 1).size();
      if (len == 0) len = 1;
    }
    out.push_back(s.substr(0, len));
    s.remove_prefix(len);
  }
  return out;
}

UChar32 firstCodePoint(std::string_view c) {
  std::int32_t i = 0;
  UChar32 cp;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(c.data()), i, static_cast<std::int32_t>(c.size()), cp);
  return cp;
}

bool isSingleCodePoint(std::string_view c) {
  std::int32_t i = 0;
  UChar32 cp;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(c.data()), i, static_cast<std::int32_t>(c.size()), cp);
  (void)cp;
  return static_cast<std::size_t>(i) == c.size();
}

bool isFinal(std::string_view c) {
  const UChar32 cp = firstCodePoint(c);
  return cp >= 0x40 && cp <= 0x7E;
}

// The position of the first final character at or after `from`, or `size` when there is none.
std::size_t findFinal(const std::vector<std::string_view>& chars, std::size_t from) {
  for (std::size_t j = from; j < chars.size(); ++j) {
    if (isFinal(chars[j])) return j;
  }
  return chars.size();
}

// The position just after the escape sequence that starts with ESC at `i`.
std::size_t skipEscape(const std::vector<std::string_view>& chars, std::size_t i) {
  const std::size_t n = chars.size();
  if (i + 1 >= n) return n;
  const std::string_view next = chars[i + 1];
  if (next == "[") {
    const std::size_t f = findFinal(chars, i + 2);
    return f == n ? n : f + 1;
  }
  if (next == "]" || next == "P" || next == "X" || next == "^" || next == "_") {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (chars[j] == "\x07") return j + 1;
      if (chars[j] == kEsc && j + 1 < n && chars[j + 1] == "\\") return j + 2;
    }
    return n;
  }
  if (next.size() == 1 && std::string_view("()*+-./#% ").find(next[0]) != std::string_view::npos) {
    return std::min(i + 3, n);
  }
  return i + 2;
}

bool isTrailingSpace(UChar32 cp) {
  if (cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return true;
  const std::int8_t type = u_charType(cp);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

void appendTrimmed(std::string& out, const std::vector<std::string_view>& line) {
  const std::size_t start = out.size();
  for (std::string_view c : line) out += c;
  auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
  std::int32_t end = static_cast<std::int32_t>(out.size());
  while (end > static_cast<std::int32_t>(start)) {
    std::int32_t at = end;
    UChar32 cp;
    U8_PREV(bytes, static_cast<std::int32_t>(start), at, cp);
    if (cp < 0 || !isTrailingSpace(cp)) break;
    end = at;
  }
  out.resize(static_cast<std::size_t>(end));
}

}  // namespace

std::string plain(std::string_view output) {
  // Output cut inside a multi-byte sequence shows U+FFFD there, as a terminal would.
  const std::string source =
      text::isValidUTF8(output) ? text::withLineFeeds(output) : text::withLineFeeds(text::repairUTF8(output));
  const std::vector<std::string_view> chars = characters(source);
  std::string out;
  std::vector<std::string_view> line;
  std::size_t cursor = 0;
  auto finishLine = [&] {
    appendTrimmed(out, line);
    out.push_back('\n');
    line.clear();
    cursor = 0;
  };

  std::size_t i = 0;
  while (i < chars.size()) {
    const std::string_view c = chars[i];
    if (c == kEsc) {
      i = skipEscape(chars, i);
      continue;
    }
    if (c == kCsi8) {
      const std::size_t f = findFinal(chars, i + 1);
      if (f == chars.size()) break;  // an unfinished sequence: the rest is not shown
      i = f + 1;
      continue;
    }
    ++i;
    if (c == "\n" || c == "\r\n") {
      finishLine();
    } else if (c == "\r") {
      cursor = 0;
    } else if (c == "\b") {
      if (cursor > 0) --cursor;
    } else if (c != "\t" && isSingleCodePoint(c) && (firstCodePoint(c) < 0x20 || firstCodePoint(c) == 0x7F)) {
      // other control characters take no room
    } else if (cursor < line.size()) {
      line[cursor++] = c;
    } else {
      line.push_back(c);
      ++cursor;
    }
  }
  appendTrimmed(out, line);
  return out;
}

}  // namespace quv::terminal_text
