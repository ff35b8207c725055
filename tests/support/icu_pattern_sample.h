// A seeded generator of ICU regular expressions and of lines to search with them, for the differential
// test of Grep's prefilter against ICU alone and for the search benchmark's sample: literals, classes
// with set operations, repeats (greedy, lazy, possessive), alternations, inline flags, anchors, word
// boundaries, back references, look-arounds, properties, Latin letters with multi-character case folds
// (ß, ẞ, ſ, the ligatures, İ, the Kelvin sign), Greek final sigma, combining marks, line terminators
// within a line, and Hangul.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace quv::test {

class IcuPatternSample {
 public:
  explicit IcuPatternSample(unsigned seed) : rng_(seed) {}

  // A pattern of about `size` pieces; it may not compile (the caller asks ICU).
  std::string pattern(int size = 4) {
    groups_ = 0;
    return alternation(size, 0);
  }

  // A line (no line feed) of about `words` pieces, sometimes holding bytes that are not UTF-8.
  std::string line(int words = 6) {
    std::string out;
    const int count = 1 + pick(words);
    for (int i = 0; i < count; ++i) {
      out += one(kLineWords);
      if (pick(3) == 0) out += one(kSeparators);
    }
    if (pick(40) == 0) out += "\xFF\xC3";  // ill-formed UTF-8
    return out;
  }

 private:
  int pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng_)); }
  template <std::size_t N>
  std::string one(const char* const (&from)[N]) {
    return from[pick(static_cast<int>(N))];
  }

  std::string alternation(int size, int depth) {
    std::string out = sequence(size, depth);
    if (depth < 2 && pick(5) == 0) out += "|" + sequence(size / 2 + 1, depth);
    return out;
  }

  std::string sequence(int size, int depth) {
    std::string out;
    const int count = 1 + pick(size);
    for (int i = 0; i < count; ++i) out += piece(size, depth);
    return out;
  }

  std::string piece(int size, int depth) {
    std::string atom = this->atom(size, depth);
    if (pick(3) == 0) atom += one(kQuantifiers);
    return atom;
  }

  std::string atom(int size, int depth) {
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        return one(kLiterals);
      case 3:
        return one(kClasses);
      case 4:
        return one(kAssertions);
      case 5:
        return one(kFlags);
      case 6:
        if (depth < 3) {
          ++groups_;
          return "(" + alternation(size / 2 + 1, depth + 1) + ")";
        }
        return one(kLiterals);
      case 7:
        if (depth < 3) return one(kGroupOpeners) + alternation(size / 2 + 1, depth + 1) + ")";
        return one(kClasses);
      case 8:
        return groups_ > 0 ? "\\" + std::to_string(1 + pick(groups_)) : one(kLiterals);
      default:
        return one(kLiterals) + one(kLiterals);
    }
  }

  static constexpr const char* kLiterals[] = {
      "a", "b", "s", "t", "f", "i", "k", "x", "S", "T", "F", "I", "K", "_", "M", "A", "X", "_MAX", "foo", "1", " ",
      "-", "\\.", "\\-", "\\x{41}", "\\u00DF", "\\Qa.\\E", "\xC3\x9F",  // ß
      "\xE1\xBA\x9E",                                                 // ẞ
      "\xC5\xBF",                                                     // ſ
      "\xEF\xAC\x81",                                                 // ﬁ
      "\xEF\xAC\x85",                                                 // ﬅ
      "\xC4\xB0",                                                     // İ
      "\xE2\x84\xAA",                                                 // Kelvin sign
      "\xCF\x82", "\xCE\xA3",                                         // ς Σ
      "\xED\x95\x9C", "\xEA\xB8\x80",                                 // 한 글
      "e\xCC\x81", "\\t", "\\r", "ss", "st", "fi", "ffi",
  };
  static constexpr const char* kClasses[] = {
      "[a-z]",      "[^a-z]", "[a-z&&[^x]]", "[\\w--\\d]", "[st]",     "[\xC3\x9F]", "[^k]", "\\w",   "\\W",
      "\\d",        "\\D",    "\\s",         "\\S",        "\\h",      "\\v",        ".",    "[[:alpha:]]",
      "\\p{L}",     "\\p{Lu}", "\\P{Ll}",    "\\p{Hangul}", "[\\p{Lu}--[A-Z]]", "[-a]", "[]a]", "\\R",
      "[a-f0-9]",   "[\\x{FB00}-\\x{FB06}]",
  };
  static constexpr const char* kAssertions[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z"};
  static constexpr const char* kFlags[] = {"(?i)", "(?-i)", "(?m)", "(?s)", "(?w)", "(?i)", "(?#note)"};
  static constexpr const char* kGroupOpeners[] = {"(?:", "(?i:", "(?-i:", "(?>", "(?=", "(?!", "(?<=",
                                                 "(?<!", "(?m:", "(?s:"};
  static constexpr const char* kQuantifiers[] = {"*", "+", "?", "{2}", "{2,}", "{1,3}", "*?", "+?", "??",
                                                 "*+", "++", "{0,2}", "{3}"};
  static constexpr const char* kLineWords[] = {
      "a",      "b",      "s",       "ss",      "SS",         "st",        "ST",       "fi",          "FI",
      "ffi",    "k",      "K",       "x",       "foo",        "FOO",       "A_MAX",    "uint_max",    "INT_MAX",
      "_",      "1",      "42",      "\xC3\x9F", "\xE1\xBA\x9E", "\xC5\xBF", "\xEF\xAC\x81", "\xEF\xAC\x85",
      "\xEF\xAC\x83",     "\xC4\xB0", "i\xCC\x87", "\xC4\xB1",  "\xE2\x84\xAA", "\xCF\x82", "\xCE\xA3", "\xCF\x83",
      "\xED\x95\x9C\xEA\xB8\x80",    "e\xCC\x81", "\xCC\x81",  "\xE2\x80\x8D", "\xE2\x80\x8B", "caf\xC3\xA9",
      "\xD9\xA3", "\xE2\x85\xA0",   "\xC2\xB2", "-",         ".",          "a.",        "x-y",      "\\",
  };
  static constexpr const char* kSeparators[] = {" ",   " ",   "\t",   "\r",  "\x0B", "\x0C", "\xC2\x85",
                                                "\xE2\x80\xA8", "\xC2\xA0", ", ", ""};

  std::mt19937 rng_;
  int groups_ = 0;
};

}  // namespace quv::test
