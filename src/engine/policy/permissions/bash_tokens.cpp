#include "engine/policy/permissions/bash_tokens.h"

#include "engine/policy/permissions/bash_syntax.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quv::bash_command {
namespace {

// Appends nothing for a value of 0x110000 or more. As an example, 0x20AC falls in the three-byte
// range and gives E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Gives -1 for a character that is no digit in the base, which ends a run of digits: '8' is 8 in
// base 16 but -1 in base 8.
int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

}  // namespace

void decodeANSIQuoted(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    // A backslash that ends the text is kept as it stands; the check also keeps s[i + 1] in range.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    const char e = s[i + 1];
    i += 2;
    // Leaves i on the first character not taken. The count n tells "no digits" from the value 0.
    // Eight hex digits just fill 32 bits, so v cannot overflow.
    const auto number = [&](int base, std::size_t maxDigits) {
      std::uint32_t v = 0;
      std::size_t n = 0;
      while (n < maxDigits && i < s.size() && digitValue(s[i], base) >= 0) {
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(s[i++], base));
        ++n;
      }
      return std::pair{v, n};
    };
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'e':
      case 'E': out += '\x1b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        const auto [v, n] = number(16, 2);
        if (n == 0) out += "\\x";
        else out += static_cast<char>(v);
        break;
      }
      case 'u':
      case 'U': {
        const auto [v, n] = number(16, e == 'u' ? 4 : 8);
        if (n == 0) out += std::string("\\") + e;
        else appendUTF8(out, v);
        break;
      }
      case 'c':
        if (i < s.size()) out += static_cast<char>(s[i++] & 0x1F);
        break;
      default:
        if (e >= '0' && e <= '7') {
          // e is itself the first digit, so step back and read it again: \101 gives 1*64 + 0*8 + 1
          // = 65, 'A'.
          --i;
          const auto [v, n] = number(8, 3);
          out += static_cast<char>(v & 0xFF);
        } else {
          out += e;  // \\ \' \" \? and anything else stand for themselves
        }
    }
  }
}

bool Token::redirection() const {
  if (!op) return false;
  std::size_t i = 0;
  // Without a closing brace find gives npos, and npos + 1 wraps to 0: i stays on '{' and the
  // result is false.
  if (!value.empty() && value.front() == '{') i = value.find('}') + 1;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
  if (i < value.size() && value[i] == '&' && i + 1 < value.size() && value[i + 1] == '>') return true;
  return i < value.size() && (value[i] == '<' || value[i] == '>');
}

std::vector<Token> lex(std::string_view text) {
  const Script script = readScript(text);
  std::vector<Token> out;
  std::size_t from = 0;
  for (const SimpleCommand& command : script.commands) {
    // Searching from the end of the last match keeps a repeated command off its earlier twin: in
    // "ls; ls" the second search starts at 2 and finds 4.
    const std::size_t at = text.find(command.text, from);
    const std::size_t shift = at == std::string_view::npos ? from : at;
    if (!out.empty()) {
      Token separator;
      separator.begin = separator.end = shift;
      separator.value = ";";
      separator.op = true;
      out.push_back(std::move(separator));
    }
    for (Token t : command.tokens) {
      t.begin += shift;
      t.end += shift;
      out.push_back(std::move(t));
    }
    if (at != std::string_view::npos) from = at + command.text.size();
  }
  return out;
}

}  // namespace quv::bash_command
