#include "engine/tools/grep_run.h"

#include <cmath>
#include <optional>
#include <vector>

namespace quv::grep_run {

namespace {

using ByteSet = std::array<bool, 256>;

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void addRange(ByteSet& set, unsigned lo, unsigned hi) {
  for (unsigned c = lo; c <= hi; ++c) set[c] = true;
}

void addNonASCII(ByteSet& set) { addRange(set, 0x80, 0xFF); }

// The bytes of the characters an escape class ("\w", "\d", "\s" and their complements) may match, non-ASCII
// ones taken whole; nothing for other escapes.
std::optional<ByteSet> escapeClass(char e) {
  ByteSet set{};
  switch (e) {
    case 'w':
    case 'W':
    case 'd':
    case 'D':
    case 's':
    case 'S': {
      const char lower = static_cast<char>(e | 0x20);
      for (unsigned c = 0; c < 0x80; ++c) {
        const bool in = lower == 'w'   ? isAlnum(static_cast<unsigned char>(c)) || c == '_'
                        : lower == 'd' ? c >= '0' && c <= '9'
                                       : (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
        set[c] = (e == lower) == in;
      }
      addNonASCII(set);  // Unicode letters, digits and spaces, and whatever the complements take
      return set;
    }
    default:
      return std::nullopt;
  }
}

// Both ASCII cases of every letter in the set, and every non-ASCII byte: under case-insensitive matching a
// character outside ASCII may fold to one inside it.
void closeOverCase(ByteSet& set) {
  for (unsigned c = 'a'; c <= 'z'; ++c) {
    const bool either = set[c] || set[c - 'a' + 'A'];
    set[c] = set[c - 'a' + 'A'] = either;
  }
  addNonASCII(set);
}

// The bytes a bracket set at `i` may match, and where it ends (just past "]"); nothing for forms it does
// not read: nested sets, set operations, properties, code-point escapes and POSIX names.
std::optional<std::pair<ByteSet, std::size_t>> bracketClass(std::string_view p, std::size_t i, bool caseInsensitive) {
  std::size_t j = i + 1;
  const bool negated = j < p.size() && p[j] == '^';
  if (negated) ++j;
  if (j < p.size() && p[j] == ']') return std::nullopt;
  ByteSet set{};
  std::optional<unsigned char> previous;  // the last single ASCII member, which may start a range
  for (; j < p.size() && p[j] != ']';) {
    const auto c = static_cast<unsigned char>(p[j]);
    if (c == '[' || (c == '&' && j + 1 < p.size() && p[j + 1] == '&')) return std::nullopt;
    if (c == '-' && previous && j + 1 < p.size() && p[j + 1] != ']') {
      auto hi = static_cast<unsigned char>(p[j + 1]);
      std::size_t next = j + 2;
      if (hi == '\\') {
        if (j + 2 >= p.size()) return std::nullopt;
        hi = static_cast<unsigned char>(p[j + 2]);
        if (hi >= 0x80 || isAlnum(hi)) return std::nullopt;
        next = j + 3;
      }
      if (hi >= 0x80 || hi == '[' || hi == '-' || hi < *previous) return std::nullopt;
      addRange(set, *previous, hi);
      previous.reset();
      j = next;
      continue;
    }
    if (c == '-' && j + 1 < p.size() && p[j + 1] == '-') return std::nullopt;  // set difference
    if (c == '\\') {
      if (j + 1 >= p.size()) return std::nullopt;
      const auto e = static_cast<unsigned char>(p[j + 1]);
      if (e < 0x80 && !isAlnum(e)) {
        set[e] = true;
        previous = e;
      } else if (const auto escaped = escapeClass(static_cast<char>(e))) {
        for (unsigned b = 0; b < 256; ++b) set[b] = set[b] || (*escaped)[b];
        previous.reset();
      } else {
        return std::nullopt;
      }
      j += 2;
      continue;
    }
    if (c >= 0x80) {
      addNonASCII(set);
      previous.reset();
      while (++j < p.size() && (static_cast<unsigned char>(p[j]) & 0xC0) == 0x80) {
      }
      continue;
    }
    set[c] = true;
    previous = c;
    ++j;
  }
  if (j >= p.size()) return std::nullopt;
  if (negated) {
    // The complement of what the set names; under case-insensitive matching the set is not narrowed.
    if (caseInsensitive) return std::nullopt;
    for (unsigned b = 0; b < 0x80; ++b) set[b] = !set[b];
    addNonASCII(set);
  } else if (caseInsensitive) {
    closeOverCase(set);
  }
  return std::pair{set, j + 1};
}

// One piece of the pattern's top-level sequence: a character class with the least number of characters
// it takes, or a zero-width assertion.
struct Atom {
  ByteSet bytes{};
  std::size_t least = 1;
  bool zeroWidth = false;
};

// The pieces from the start of the pattern up to the first construct this reading does not follow.
std::vector<Atom> atoms(std::string_view p, bool caseInsensitive) {
  std::vector<Atom> out;
  for (std::size_t i = 0; i < p.size();) {
    Atom atom;
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      if (i + 1 >= p.size()) break;
      const auto e = static_cast<unsigned char>(p[i + 1]);
      if (e == 'b' || e == 'B' || e == 'A' || e == 'z' || e == 'Z' || e == 'G') {
        atom.zeroWidth = true;
      } else if (const auto escaped = escapeClass(static_cast<char>(e))) {
        atom.bytes = *escaped;
      } else if (e < 0x80 && !isAlnum(e) && e != '\n' && e != '\r') {
        atom.bytes[e] = true;
      } else {
        break;  // quotes, code points, properties, back references
      }
      i += 2;
    } else if (c == '[') {
      const auto set = bracketClass(p, i, caseInsensitive);
      if (!set) break;
      atom.bytes = set->first;
      i = set->second;
    } else if (c == '^' || c == '$') {
      atom.zeroWidth = true;
      ++i;
    } else if (c == '.') {
      atom.bytes.fill(true);
      ++i;
    } else if (c == '(' || c == ')' || c == ']' || c == '{' || c == '}' || c == '*' || c == '+' || c == '?') {
      break;  // groups, flag settings and anything unusual end the reading
    } else if (c >= 0x80) {
      // Under case-insensitive matching a character outside ASCII may match a longer or shorter text.
      if (caseInsensitive) break;
      addNonASCII(atom.bytes);
      while (++i < p.size() && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) {
      }
    } else {
      atom.bytes[c] = true;
      ++i;
    }
    if (caseInsensitive && !atom.zeroWidth) closeOverCase(atom.bytes);
    atom.bytes['\n'] = false;

    // A quantifier sets the least count; its greedy, lazy or possessive form does not matter.
    if (i < p.size()) {
      const char q = p[i];
      if (q == '*' || q == '?') {
        atom.least = 0;
        ++i;
      } else if (q == '+') {
        ++i;
      } else if (q == '{') {
        std::size_t j = i + 1, least = 0;
        bool digits = false;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9' && least < 100000) {
          least = least * 10 + static_cast<std::size_t>(p[j] - '0');
          digits = true;
          ++j;
        }
        const std::size_t close = p.find('}', j);
        if (!digits || close == std::string_view::npos || (p[j] != '}' && p[j] != ',')) break;
        atom.least = least;
        i = close + 1;
      }
      if ((q == '*' || q == '?' || q == '+' || q == '{') && i < p.size() && (p[i] == '?' || p[i] == '+')) ++i;
    }
    if (atom.zeroWidth) atom.least = 0;
    out.push_back(atom);
  }
  return out;
}

// How often a byte of the set turns up in source code and prose, roughly: the share of bytes it takes.
double density(const ByteSet& set) {
  double d = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (!set[c]) continue;
    if (c >= 'a' && c <= 'z') d += 0.03;
    else if (c == ' ') d += 0.15;
    else if (c >= 'A' && c <= 'Z') d += 0.006;
    else if (c >= '0' && c <= '9') d += 0.005;
    else if (c == '\t') d += 0.03;
    else if (c < 0x80) d += 0.004;
    else d += 0.0005;
  }
  return std::min(d, 1.0);
}

}  // namespace

RequiredRun of(std::string_view pattern, bool caseInsensitive) {
  if (pattern.find('|') != std::string_view::npos) return {};  // alternatives: no one run is required
  const std::vector<Atom> pieces = atoms(pattern, caseInsensitive);
  // Of the stretches of consecutive pieces, the one whose run is least likely in ordinary text.
  RequiredRun best;
  double bestScore = std::log(0.05);  // below this, a run passes too many lines to be worth looking for
  for (std::size_t first = 0; first < pieces.size(); ++first) {
    if (pieces[first].zeroWidth) continue;
    ByteSet set{};
    std::size_t length = 0;
    for (std::size_t last = first; last < pieces.size(); ++last) {
      if (pieces[last].zeroWidth) continue;
      for (unsigned b = 0; b < 256; ++b) set[b] = set[b] || pieces[last].bytes[b];
      length += pieces[last].least;
      if (length == 0) continue;
      const double d = density(set);
      const double score = d >= 1.0 ? 0.0 : static_cast<double>(length) * std::log(d);
      if (score < bestScore) {
        bestScore = score;
        best.bytes = set;
        best.length = length;
      }
    }
  }
  return best;
}

std::size_t RequiredRun::find(std::string_view text, std::size_t from) const {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (length == 0) return from <= n ? from : std::string_view::npos;
  // A byte outside the set ends every run through it: look at the last byte a run from `start` needs,
  // then back from it, and start again past the first byte outside the set.
  for (std::size_t start = from; start + length <= n;) {
    std::size_t j = start + length;
    while (j > start && bytes[data[j - 1]]) --j;
    if (j == start) return start;
    start = j;
  }
  return std::string_view::npos;
}

}  // namespace quv::grep_run
