#include "engine/tools/grep_literal.h"

#include <cstring>
#include <optional>
#include <vector>

namespace quv::grep_literal {

namespace {

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Escapes that stand for one position or one character from a class, and take nothing after them.
bool isSingleEscape(char c) {
  switch (c) {
    case 'b': case 'B': case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
    case 'A': case 'G': case 'Z': case 'z': case 'h': case 'H': case 'v': case 'V': case 'R': case 'X':
      return true;
    default:
      return false;
  }
}

std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// The literal being collected: its bytes and where each character starts, so a quantifier can take
// back the last character.
struct Run {
  std::string bytes;
  std::vector<std::size_t> starts;
  void add(std::string_view character) {
    starts.push_back(bytes.size());
    bytes.append(character);
  }
  void dropLast() {
    if (starts.empty()) return;
    bytes.resize(starts.back());
    starts.pop_back();
  }
};

// Just past the `close` that ends a bracket opened before `j`, nested `open`s counted; nothing when unsure.
// An escape is stepped over (a "\Q" quote gives up), a nested `open` must pass `nests`, and `step` gives
// where any other byte's construct ends, or nothing to give up.
template <typename Nests, typename Step>
std::optional<std::size_t> bracketEnd(std::string_view p, std::size_t j, char open, char close, Nests nests,
                                      Step step) {
  for (int depth = 1; j < p.size();) {
    const char c = p[j];
    if (c == '\\') {
      if (j + 1 < p.size() && p[j + 1] == 'Q') return std::nullopt;
      j += 2;
    } else if (c == open) {
      if (!nests(j)) return std::nullopt;
      ++depth;
      ++j;
    } else if (c == close) {
      ++j;
      if (--depth == 0) return j;
    } else {
      const std::optional<std::size_t> next = step(j);
      if (!next) return std::nullopt;
      j = *next;
    }
  }
  return std::nullopt;
}

// The end (just past "]") of the character set that starts at `i`; nothing when its form is unusual.
std::optional<std::size_t> skipSet(std::string_view p, std::size_t i) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  if (j < p.size() && p[j] == ']') return std::nullopt;
  return bracketEnd(
      p, j, '[', ']', [](std::size_t) { return true; },
      [](std::size_t at) -> std::optional<std::size_t> { return at + 1; });
}

// Whether the group at `i` is plain, non-capturing, a look-around or atomic: anything but a flag
// setting or a comment, which change or hide what follows.
bool ordinaryGroup(std::string_view p, std::size_t i) {
  if (i + 1 >= p.size() || p[i + 1] != '?') return true;
  if (i + 2 >= p.size()) return false;
  const char c = p[i + 2];
  if (c == ':' || c == '=' || c == '!' || c == '>') return true;
  if (c == '<' && i + 3 < p.size()) {
    const unsigned char d = static_cast<unsigned char>(p[i + 3]);
    return d == '=' || d == '!' || (d < 0x80 && isAlnum(d));
  }
  return false;
}

// The end (just past ")") of the group that starts at `i`; nothing when unsure.
std::optional<std::size_t> skipGroup(std::string_view p, std::size_t i) {
  if (!ordinaryGroup(p, i)) return std::nullopt;
  return bracketEnd(
      p, i + 1, '(', ')', [p](std::size_t at) { return ordinaryGroup(p, at); },
      [p](std::size_t at) -> std::optional<std::size_t> { return p[at] == '[' ? skipSet(p, at) : at + 1; });
}

bool isASCII(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Under case-insensitive matching a literal matches the texts whose case folding is the literal's: the
// same letters in any ASCII case, or with some of them spelt by one of the characters that fold into
// ASCII.
Required forCaseInsensitive(Required found) {
  if (!isASCII(found.text)) return {};
  for (char& c : found.text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const FoldingIntoASCII& f : kFoldingIntoASCII) {
    if (found.text.find(f.folded) != std::string::npos) found.foldingInto.push_back(f.utf8);
  }
  return found;
}

}  // namespace

namespace {

// Printable ASCII from the most to the least common in C headers and English text; line ends and tabs
// are as common as letters, and other bytes (controls, the bytes of non-ASCII characters) rare.
constexpr std::string_view kByCommonness =
    "\n e\tt_nisroacdlSpfEu*hT,mI)(NOLRCA/Pgyk-bv0.MDx1;F#GU2wXB:'V5H9<>K=3Y\"648{}Wz\\&7q@j[]J+|QZ!`$%?~^";

std::size_t commonness(unsigned char c) {
  const std::size_t at = kByCommonness.find(static_cast<char>(c));
  return at == std::string_view::npos ? 0 : kByCommonness.size() - at;
}

}  // namespace

Finder::Finder(std::string needle) : needle_(std::move(needle)) {
  for (std::size_t i = 1; i < needle_.size(); ++i) {
    if (commonness(static_cast<unsigned char>(needle_[i])) < commonness(static_cast<unsigned char>(needle_[rare_]))) {
      rare_ = i;
    }
  }
}

std::size_t Finder::find(std::string_view text, std::size_t from) const {
  const std::size_t m = needle_.size();
  const std::size_t n = text.size();
  if (from > n || n - from < m) return std::string_view::npos;
  if (m == 0) return from;
  const char* data = text.data();
  const char rareByte = needle_[rare_];
  // A hit of the rare byte that is not the literal may cost the literal's length to check: once such
  // checks have cost more than a few bytes for each byte passed, memmem, which is linear, takes over.
  std::size_t wasted = 0;
  for (std::size_t start = from; start + m <= n;) {
    const void* hit = std::memchr(data + start + rare_, rareByte, n - m + 1 - start);
    if (!hit) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data) - rare_;
    if (std::memcmp(data + at, needle_.data(), m) == 0) return at;
    start = at + 1;
    wasted += m;
    if (wasted > 256 + 4 * (start - from)) {
      const void* found = ::memmem(data + start, n - start, needle_.data(), m);
      return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

const FoldingIntoASCII kFoldingIntoASCII[11] = {
    {"\xC3\x9F", "ss"},      // U+00DF sharp s
    {"\xC5\xBF", "s"},       // U+017F long s
    {"\xE1\xBA\x9E", "ss"},  // U+1E9E capital sharp s
    {"\xE2\x84\xAA", "k"},   // U+212A Kelvin sign
    {"\xEF\xAC\x80", "ff"},  // U+FB00 to U+FB06: the Latin ligatures
    {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
    {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"}, {"\xEF\xAC\x86", "st"},
};

Required of(std::string_view pattern, bool caseInsensitive) {
  std::string best;
  Run run;
  bool onlyLiteral = true;
  auto endRun = [&] {
    if (run.bytes.size() > best.size()) best = run.bytes;
    run = Run{};
  };

  std::size_t i = 0;
  bool stopped = false;
  while (i < pattern.size() && !stopped) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    std::string_view character;  // a literal character, when this atom is one
    bool atom = true;            // a quantifier may follow
    if (c == '\\') {
      if (i + 1 >= pattern.size()) break;
      const unsigned char next = static_cast<unsigned char>(pattern[i + 1]);
      if (next < 0x80 && !isAlnum(next) && next != '\n' && next != '\r') {
        character = pattern.substr(i + 1, 1);
        i += 2;
      } else if (next < 0x80 && isSingleEscape(static_cast<char>(next))) {
        onlyLiteral = false;
        endRun();
        i += 2;
      } else {
        stopped = true;  // \Q, \x{..}, \p{..}, back references and the like: look no further
        break;
      }
    } else if (c == '|') {
      return {};  // an alternative at the top: nothing is required by every match
    } else if (c == '[' || c == '(') {
      // A set or a group is one atom that is not a literal; a flag setting such as "(?i)" ends the look.
      const auto end = c == '[' ? skipSet(pattern, i) : skipGroup(pattern, i);
      if (!end) {
        stopped = true;
        break;
      }
      onlyLiteral = false;
      endRun();
      i = *end;
    } else if (c == ']' || c == ')' || c == '{' || c == '}') {
      stopped = true;
      break;
    } else if (c == '.' || c == '^' || c == '$') {
      onlyLiteral = false;
      endRun();
      ++i;
      atom = c == '.';
    } else if (c == '*' || c == '+' || c == '?') {
      stopped = true;  // a quantifier with nothing to repeat: the pattern would not compile
      break;
    } else if (c == '\n' || c == '\r') {
      onlyLiteral = false;
      endRun();
      ++i;
    } else {
      const std::size_t length = sequenceLength(c);
      if (i + length > pattern.size()) {
        stopped = true;
        break;
      }
      character = pattern.substr(i, length);
      i += length;
    }

    if (!character.empty()) run.add(character);
    if (!atom || i >= pattern.size()) continue;
    const char q = pattern[i];
    if (q == '*' || q == '?' || q == '{') {
      // The atom may be absent: it cannot be part of a required literal.
      onlyLiteral = false;
      if (!character.empty()) run.dropLast();
      endRun();
      if (q == '{') {
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) {
          stopped = true;
          break;
        }
        i = close + 1;
      } else {
        ++i;
      }
      if (i < pattern.size() && (pattern[i] == '?' || pattern[i] == '+')) ++i;
    } else if (q == '+') {
      // At least once: the atom stays, but what follows need not come right after it.
      onlyLiteral = false;
      endRun();
      ++i;
      if (i < pattern.size() && (pattern[i] == '?' || pattern[i] == '+')) ++i;
    }
  }
  // What was not looked at may still hold an alternative at the top.
  if (stopped && pattern.find('|', i) != std::string_view::npos) return {};
  const bool whole = !stopped && onlyLiteral && run.bytes.size() > 0 && best.empty();
  endRun();
  Required found{best, whole && !best.empty(), {}};
  return caseInsensitive ? forCaseInsensitive(std::move(found)) : found;
}

}  // namespace quv::grep_literal
