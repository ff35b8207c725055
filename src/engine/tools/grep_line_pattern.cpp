#include "engine/tools/grep_line_pattern.h"

#include <cstddef>

namespace quv::grep_line_pattern {

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the single-character class at the start: an escape class ("\w", "\d", "\s" and their
// complements), an escaped punctuation mark, a bracket set, ".", or a plain ASCII character; 0 for anything else.
std::size_t leadingClass(std::string_view p) {
  if (p.empty()) return 0;
  const char c = p[0];
  if (c == '\\') {
    if (p.size() < 2) return 0;
    const char e = p[1];
    if (e == 'w' || e == 'W' || e == 'd' || e == 'D' || e == 's' || e == 'S') return 2;
    const auto b = static_cast<unsigned char>(e);
    return b < 0x80 && !isAlnum(e) && e != '\n' && e != '\r' ? 2 : 0;
  }
  if (c == '[') {
    // Up to the bracket that closes it, nested sets and escapes within; a set that starts with "]" is not read.
    std::size_t i = 1;
    if (i < p.size() && p[i] == '^') ++i;
    if (i < p.size() && p[i] == ']') return 0;
    if (p.find("\\Q") != std::string_view::npos) return 0;  // quoted text may hold a bracket
    int depth = 1;
    for (; i < p.size(); ++i) {
      if (p[i] == '\\') {
        ++i;
      } else if (p[i] == '[') {
        ++depth;
      } else if (p[i] == ']' && --depth == 0) {
        return i + 1;
      }
    }
    return 0;
  }
  if (c == '.') return 1;
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 || b < 0x20) return 0;
  static constexpr std::string_view meta = "^$|?*+(){}]#";
  return meta.find(c) == std::string_view::npos && c != ' ' ? 1 : 0;
}

}  // namespace

std::optional<std::string> of(std::string_view pattern) {
  // Alternatives put the rest in doubt, and "\G" names where a match starts.
  if (pattern.find('|') != std::string_view::npos || pattern.find("\\G") != std::string_view::npos) return std::nullopt;
  const std::size_t atom = leadingClass(pattern);
  if (atom == 0 || atom >= pattern.size()) return std::nullopt;
  const std::string_view cls = pattern.substr(0, atom);
  std::size_t i = atom;
  std::string least;  // the class as many times as it must match
  const char q = pattern[i];
  if (q == '+') {
    least = cls;
    ++i;
  } else if (q == '*') {
    ++i;
  } else if (q == '{') {
    std::size_t j = i + 1, count = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && count <= 64) {
      count = count * 10 + static_cast<std::size_t>(pattern[j] - '0');
      ++j;
    }
    // Only "{n,}": a bound on the repeats may end the match where the rest would not start.
    if (j == i + 1 || count > 64 || j + 1 >= pattern.size() || pattern[j] != ',' || pattern[j + 1] != '}') {
      return std::nullopt;
    }
    for (std::size_t k = 0; k < count; ++k) least += cls;
    i = j + 2;
  } else {
    return std::nullopt;
  }
  // A lazy repeat finds the same lines; a possessive one does not give back what the rest needs.
  if (i < pattern.size() && pattern[i] == '+') return std::nullopt;
  if (i < pattern.size() && pattern[i] == '?') ++i;
  std::string out = least;
  out += pattern.substr(i);
  if (out.empty()) return std::nullopt;  // "x*": every line
  return out;
}

}  // namespace quv::grep_line_pattern
