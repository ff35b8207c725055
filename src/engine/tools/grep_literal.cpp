#include "engine/tools/grep_literal.h"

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

}  // namespace

Required of(std::string_view pattern, bool caseInsensitive) {
  // Case folding lets a literal match other texts ("ss" and "ß"): no prefilter.
  if (caseInsensitive) return {};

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
  return Required{best, whole && !best.empty()};
}

}  // namespace quv::grep_literal
