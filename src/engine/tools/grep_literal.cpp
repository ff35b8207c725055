#include "engine/tools/grep_literal.h"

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

}  // namespace

Required of(std::string_view pattern, bool caseInsensitive) {
  // Case folding lets a literal match other texts ("ss" and "ß"), and an alternation anywhere may make
  // any piece optional: no prefilter for either.
  if (caseInsensitive || pattern.find('|') != std::string_view::npos) return {};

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
    } else if (c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}') {
      // Sets and groups end the look (an inline flag such as "(?i)" or "(?x)" changes only what follows).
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
  const bool whole = !stopped && onlyLiteral && run.bytes.size() > 0 && best.empty();
  endRun();
  return Required{best, whole && !best.empty()};
}

}  // namespace quv::grep_literal
