// Character tests shared by the Markdown line rules and the block parser; not for use outside them.
// A line's marker characters are ASCII; one counts only when it is a whole character (grapheme cluster) of
// its own, which plain ASCII around it settles without asking the text kit.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/base/text.h"

namespace quv::markdown_blocks::scan {

inline bool isChar(std::string_view s, std::size_t i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  const bool plainBefore = i == 0 || static_cast<unsigned char>(s[i - 1]) < 0x80;
  const bool plainAfter = i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80;
  return (plainBefore && plainAfter) || text::isLoneCluster(s, i);
}

inline bool isSpaceOrTab(std::string_view s, std::size_t i) { return isChar(s, i, ' ') || isChar(s, i, '\t'); }

// The first byte at or after `from` that is neither a space nor a tab (the size when none is). A plain loop:
// indentation can be long, and a search per byte through " \t" costs far more.
inline std::size_t skipSpacesAndTabs(std::string_view s, std::size_t from = 0) {
  while (from < s.size() && (s[from] == ' ' || s[from] == '\t')) ++from;
  return from;
}

// How many spaces and tabs begin the line. Between two ASCII bytes there is always a character boundary, so
// only the last one can be taken by a mark after it.
inline std::size_t indentation(std::string_view s) {
  std::size_t n = skipSpacesAndTabs(s);
  if (n == s.size()) return n;
  if (n > 0 && static_cast<unsigned char>(s[n]) >= 0x80 && !text::isLoneCluster(s, n - 1)) --n;
  return n;
}

// White space (tab and space separators) removed from both ends; ASCII spaces and tabs without the text kit.
inline std::string_view trimmed(std::string_view s) {
  const std::size_t begin = skipSpacesAndTabs(s);
  if (begin == s.size()) return s.substr(s.size());
  std::size_t end = s.size();
  while (s[end - 1] == ' ' || s[end - 1] == '\t') --end;
  s = s.substr(begin, end - begin);
  if (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80) return s;
  return text::trim(s, text::TrimSet::spaceSeparators);
}

inline bool isBlank(std::string_view s) { return trimmed(s).empty(); }

// Whether every byte of a non-empty text is `c`.
inline bool allOf(std::string_view s, char c) { return !s.empty() && s.find_first_not_of(c) == std::string_view::npos; }

}  // namespace quv::markdown_blocks::scan
