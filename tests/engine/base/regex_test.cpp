/*
 * Tests regular-expression search over UTF-8 text, where results are byte offsets and failures
 * come back as error values. `Regex::compile` hands out shared patterns from a process-wide cache,
 * and a pattern can be searched directly or through a `RegexMatcher`, which is reused for many
 * texts or, after `setText`, for many ranges of one text. A search result has two layers: the
 * outer one tells an error from a finished search, the inner one a match from none. The later
 * tests compare range searches with searches of copied pieces, and check time limits, stop
 * requests and use from several threads.
 */
#include "engine/base/regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quv {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

// Records a failure and returns null when the pattern does not compile, so callers that
// dereference the result at once must pass valid patterns. It uses EXPECT because gtest's ASSERT
// cannot return from a function with a value.
std::shared_ptr<const Regex> compiled(std::string_view pattern, RegexOptions options = {}) {
  auto regex = Regex::compile(pattern, options);
  EXPECT_TRUE(regex.has_value()) << (regex ? "" : regex.error().message);
  return regex ? *regex : nullptr;
}

// Keeps the half-open byte range of each match and drops its groups, so that lists compare in one
// step.
std::vector<Range> ranges(const std::vector<RegexMatch>& matches) {
  std::vector<Range> out;
  for (const auto& m : matches) out.emplace_back(m.begin, m.end);
  return out;
}

TEST(Regex, OffsetsAreBytesOfTheUTF8Text) {
  // "héllo 세계 " is 1 + 2 + 3 + 1 + 6 + 1 = 14 bytes.
  const std::string text = "h\xC3\xA9llo \xEC\x84\xB8\xEA\xB3\x84 world";
  // Group 0 is the whole match. `(x)?` takes no part in it, and such a group is reported as
  // absent, not as an empty range.
  auto match = compiled("wor(l)(x)?d")->search(text);
  ASSERT_TRUE(match.has_value() && match->has_value());
  EXPECT_EQ((*match)->begin, 14u);
  EXPECT_EQ((*match)->end, 19u);
  ASSERT_EQ((*match)->groups.size(), 3u);
  EXPECT_EQ((*match)->groups[0], Range(14, 19));
  EXPECT_EQ((*match)->groups[1], Range(17, 18));
  EXPECT_FALSE((*match)->groups[2].has_value());

  auto hangul = compiled("\xEA\xB3\x84")->search(text);
  ASSERT_TRUE(hangul && *hangul);
  EXPECT_EQ((*hangul)->begin, 10u);
  EXPECT_EQ((*hangul)->end, 13u);
}

TEST(Regex, SearchFromAnOffset) {
  const auto regex = compiled("\xC3\xA9");  // é
  const std::string text = "\xC3\xA9\xC3\xA9x\xC3\xA9";
  struct Case {
    std::size_t from;
    std::optional<std::size_t> begin;
  };
  // An offset inside a character moves on to the next one: 1 falls within the first é, so the
  // search starts at 2. An offset at or past the end, such as 7 or 99, gives no match and no
  // error.
  const std::vector<Case> cases = {{0, 0}, {1, 2}, {2, 2}, {3, 5}, {6, std::nullopt}, {7, std::nullopt}, {99, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto match = regex->search(text, c.from);
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->has_value(), c.begin.has_value());
    if (c.begin) {
      EXPECT_EQ((*match)->begin, *c.begin);
    }
  }
}

TEST(Regex, FindAllAndWholeMatches) {
  EXPECT_EQ(ranges(*compiled("\\d+")->findAll("a1 22 \xC3\xA9 333")), (std::vector<Range>{{1, 2}, {3, 5}, {9, 12}}));
  // The second argument caps the number of matches, so 333 is left out.
  EXPECT_EQ(ranges(*compiled("\\d+")->findAll("a1 22 333", 2)), (std::vector<Range>{{1, 2}, {3, 5}}));
  // Empty matches advance by a whole scalar.
  EXPECT_EQ(ranges(*compiled("x*")->findAll("\xC3\xA9z")), (std::vector<Range>{{0, 0}, {2, 2}, {3, 3}}));
  EXPECT_TRUE(compiled("\\d+")->findAll("none")->empty());

  EXPECT_TRUE(*compiled("a.c")->matchesWhole("abc"));
  EXPECT_FALSE(*compiled("a.c")->matchesWhole("abcd"));
  EXPECT_TRUE(*compiled("b")->matchesAnywhere("abc"));
  EXPECT_FALSE(*compiled("z")->matchesAnywhere("abc"));
}

TEST(Regex, Options) {
  struct Case {
    std::string pattern;
    RegexOptions options;
    std::string text;
    bool found;
  };
  // Case-insensitive matching covers é and É, not just ASCII. With `literal`, the unclosed
  // parenthesis in `a.b(` is plain text; as an expression it would not compile.
  const std::vector<Case> cases = {
      {"a.c", {}, "a\nc", false},
      {"a.c", {.dotAll = true}, "a\nc", true},
      {"^b$", {}, "a\nb\nc", false},
      {"^b$", {.multiline = true}, "a\nb\nc", true},
      {"h\xC3\xA9llo", {}, "H\xC3\x89LLO", false},
      {"h\xC3\xA9llo", {.caseInsensitive = true}, "H\xC3\x89LLO", true},
      {"a.b(", {.literal = true}, "xa.b(y", true},
      {"a.b", {.literal = true}, "axb", false},
      {"A.B(", {.caseInsensitive = true, .literal = true}, "a.b(", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + testing::PrintToString(c.text));
    auto regex = compiled(c.pattern, c.options);
    ASSERT_TRUE(regex);
    EXPECT_EQ(*regex->matchesAnywhere(c.text), c.found);
  }
}

TEST(Regex, CompileErrorsNameTheProblemAndPlace) {
  struct Case {
    std::string pattern;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"(abc", "U_REGEX_MISMATCHED_PAREN"},
      {"[abc", "U_REGEX_MISSING_CLOSE_BRACKET"},
      {"a{2,1}", "U_REGEX_MAX_LT_MIN"},
      {"*a", "U_REGEX_RULE_SYNTAX"},
      {"\\p{NoSuchProperty}", "U_REGEX_PROPERTY_SYNTAX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto regex = Regex::compile(c.pattern);
    ASSERT_FALSE(regex.has_value());
    EXPECT_EQ(regex.error().kind, RegexError::Kind::compile);
    // The table pins the error's name and leaves its place open; the check after the loop pins one
    // place, offset 5, the end of the five-byte pattern.
    EXPECT_TRUE(regex.error().describe().starts_with(c.message + " at ")) << regex.error().describe();
  }
  EXPECT_EQ(Regex::compile("ab[cd").error().describe(), "U_REGEX_MISSING_CLOSE_BRACKET at offset 5");
}

// E2 82 lacks its third byte and counts as one bad character of two bytes, giving {5, 7}. C3 80 is
// a complete character, so only the BF after it is replaced. Some literals are split so that a hex
// escape does not swallow the letter that follows.
TEST(Regex, IllFormedUTF8ReadsAsReplacementCharacters) {
  // In the searched text: each maximal subpart is one U+FFFD, with the bytes it covers.
  EXPECT_EQ(ranges(*compiled("\\x{FFFD}")->findAll("ab\xFF" "cd\xE2\x82z\xF0\x9F\x98")),
            (std::vector<Range>{{2, 3}, {5, 7}, {8, 11}}));
  EXPECT_EQ(ranges(*compiled(".")->findAll("\xC3\x80\xBF")), (std::vector<Range>{{0, 2}, {2, 3}}));
  // In the pattern: the bad byte compiles as U+FFFD.
  auto regex = compiled("a\xFF");
  ASSERT_TRUE(regex);
  EXPECT_TRUE(*regex->matchesWhole("a\xEF\xBF\xBD"));
  // FF in the pattern and 80 in the text both become U+FFFD, so different bad bytes match each
  // other.
  EXPECT_TRUE(*regex->matchesWhole("a\x80"));
  EXPECT_FALSE(*regex->matchesWhole("ab"));
}

TEST(Regex, CacheReusesRecentPatterns) {
  // Earlier tests share this cache, so it is emptied before identities are compared.
  Regex::resetCache();
  const auto first = compiled("ab+c");
  EXPECT_EQ(compiled("ab+c"), first);
  // The options are part of what identifies a cached pattern; equal text alone must not return the
  // same object.
  EXPECT_NE(compiled("ab+c", {.caseInsensitive = true}), first);
  EXPECT_NE(compiled("ab+c", {.literal = true}), compiled("ab+c", {.caseInsensitive = true}));

  // Touching a pattern keeps it while older ones fall out.
  const auto kept = compiled("kept");
  // Looking up `kept` in each round makes it the most recently used entry, while `ab+c` is left
  // alone and ages out. The test needs a cache too small for the hundred fillers; a larger one
  // would still hold `first`, and the check below would fail.
  for (int i = 0; i < 100; ++i) {
    compiled("filler" + std::to_string(i));
    EXPECT_EQ(compiled("kept"), kept);
  }
  const auto evicted = compiled("ab+c");
  // `first` still owns the old object, so its address cannot be reused, and a different pointer
  // proves a new compilation.
  EXPECT_NE(evicted, first);
  EXPECT_TRUE(*first->matchesWhole("abbc"));  // an evicted pattern still works for whoever holds it

  Regex::resetCache();
  EXPECT_NE(compiled("kept"), kept);
}

TEST(Regex, CatastrophicBacktrackingStopsAtTheTimeLimit) {
  // The closing b keeps `$` from matching after the a's, so the engine tries the countless ways of
  // dividing them between the two nested `+`.
  const std::string line = std::string(1 << 20, 'a') + "b";
  const auto regex = compiled("(a+)+$");
  const auto started = std::chrono::steady_clock::now();
  auto result = regex->search(line, 0, {.timeLimit = std::chrono::milliseconds(200)});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Running out of time must be an error. Reporting "no match" would pass off an unfinished search
  // as an answer.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, RegexError::Kind::timeLimit);
  EXPECT_EQ(result.error().describe(), "The regular expression did not finish within 200 ms.");
  EXPECT_LT(elapsed, std::chrono::seconds(10));  // a hang would run for ages

  // The same through a reusable matcher, and for a whole-text match.
  RegexMatcher matcher(regex, {.timeLimit = std::chrono::milliseconds(100)});
  auto viaMatcher = matcher.search(line);
  ASSERT_FALSE(viaMatcher.has_value());
  EXPECT_EQ(viaMatcher.error().kind, RegexError::Kind::timeLimit);
  auto whole = compiled("(a|aa)+$")->matchesWhole(line, {.timeLimit = std::chrono::milliseconds(100)});
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().kind, RegexError::Kind::timeLimit);
}

TEST(Regex, StopFromAnotherThreadCancelsALongMatch) {
  const std::string line = std::string(1 << 20, 'a') + "b";
  const auto regex = compiled("(a+)+$");
  std::stop_source stop;
  // Declared after `stop`, so it is joined before the stop source it uses is destroyed.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  // Zero milliseconds means no time limit here; read as a limit already used up, it would end the
  // search with `timeLimit` before the stop arrives after 50 ms.
  auto result = regex->search(line, 0, {.timeLimit = std::chrono::milliseconds(0), .stop = stop.get_token()});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, RegexError::Kind::cancelled);

  // A stop requested before the search ends a long linear scan too.
  const std::string longText(8 << 20, 'x');
  // The token is already set when this scan begins. No y occurs in the 8 MiB, so a scan that never
  // looked at the token would finish and return an empty list.
  auto scan = compiled("y")->findAll(longText, 0, {.stop = stop.get_token()});
  ASSERT_FALSE(scan.has_value());
  EXPECT_EQ(scan.error().kind, RegexError::Kind::cancelled);
}

TEST(Regex, MatcherServesManyTextsOnOneThread) {
  RegexMatcher matcher(compiled("(\\w+)=(\\d+)"));
  const std::vector<std::string> lines = {"x=1", "\xEC\x84\xB8 key=42", "nothing here", "a=1 b=2"};
  std::vector<std::optional<Range>> found;
  for (const auto& line : lines) {
    auto match = matcher.search(line);
    ASSERT_TRUE(match.has_value());
    // In the second line 세 takes three bytes and the space one, so `key=` starts at byte 4 and 42
    // covers bytes 8 to 10.
    found.push_back(*match ? std::optional<Range>((*match)->groups[2]) : std::nullopt);
  }
  EXPECT_EQ(found, (std::vector<std::optional<Range>>{Range(2, 3), Range(8, 10), std::nullopt, Range(2, 3)}));
  auto second = matcher.search(lines[3], 3);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->begin, 4u);

  // Moving must carry over everything a search needs; the old matcher is not used again.
  RegexMatcher moved = std::move(matcher);
  auto again = moved.search("z=9");
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->groups[1], Range(0, 1));
}

// A range of a text searched through `matchesIn` behaves exactly as that piece searched alone: anchors,
// word boundaries and look-arounds see the range's ends and nothing past them.
TEST(Regex, RangeOfATextIsSearchedAsThatPieceAlone) {
  const std::string text = "ab\nb\n\nfoo bar\n\xC3\xA9t\xC3\xA9\nx\r\nab\rc\n  indent\nend.\nlast word";
  std::vector<Range> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    pieces.emplace_back(start, end);
    // Adds the same line short of its last byte, so that a range also ends in the middle of a
    // line. Lines ending in a non-ASCII byte are skipped, since the cut would split a character.
    if (end > start && static_cast<unsigned char>(text[end - 1]) < 0x80) pieces.emplace_back(start, end - 1);
    start = end + 1;
  }
  // Bytes 1 to 6 start at the b of the first line. `(?<=a)b` must not match there, because the a
  // at byte 0 is outside the range.
  pieces.emplace_back(1, 6);  // across a line feed
  // For the range 0 to 1, which is just "a", `a(?=b)` must fail although a b follows in the full
  // text. For 3 to 4, `^b` must match without multiline mode, as the start of the range counts as
  // the start of the text.
  const char* patterns[] = {"^b",    "b$",      "^$",        "(?<=a)b",    "a(?=b)",         "\\bb",     "\\Bb",
                            "\\Aab", "r\\z",    "x\\Z",      "^\\s+\\w+$", "\\.$",           "^.$",      "\\w+$",
                            "\\Gb",  "b\\b",    "(?m)^b",    "(?s).+",     "\\p{L}t\\p{L}$", "c$",       "\\r$",
                            "^\\X$", "ab|^b",   "(?<!o) b",  "(?<=\\s)b",  "(?<!\\S)b",      "b(?=\\s)", "b(?!\\s)",
                            "x\\R",  "(?i)AB$", "(?i)^B\\b", "\\h\\w",     "d$|^l"};
  for (const char* pattern : patterns) {
    RegexMatcher matcher(compiled(pattern));
    ASSERT_TRUE(matcher.setText(text));
    for (const auto& [begin, end] : pieces) {
      const std::string piece = text.substr(begin, end - begin);
      // The expected answer comes from a copy of the piece, which has no surroundings to leak into
      // the match.
      const bool alone = compiled(pattern)->matchesAnywhere(piece).value();
      EXPECT_EQ(matcher.matchesIn(begin, end).value(), alone) << pattern << " on \"" << piece << '"';
    }
  }
}

// The same holds far into a long text, over characters of every UTF-8 length, whatever order the ranges
// come in, and over a text with an ill-formed sequence.
TEST(Regex, RangesOfALongMixedTextAreSearchedAsThosePiecesAlone) {
  // The words mix one- to four-byte characters with cases that strain case folding: ß against SS,
  // and the Kelvin sign E2 84 AA, which folds to k. One word is an a with a combining accent, two
  // code points that `\X` takes as one.
  const char* words[] = {"word", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC" "5", "\xF0\x9F\x98\x80", "STRASSE",
                         "stra\xC3\x9F" "e", "\xE2\x84\xAA", "k", "  ", "a\xCC\x81", "x"};
  std::string text;
  for (std::size_t line = 0; line < 1500; ++line) {
    for (std::size_t i = 0; i < line % 9; ++i) {
      text += words[(line * 7 + i * 3) % std::size(words)];
      if ((line + i) % 4 == 0) text += ' ';
    }
    text += '\n';
  }
  std::string broken = text;
  // FF never occurs in valid UTF-8. Neither byte is a line feed, so the text still splits into the
  // same number of lines.
  broken.insert(broken.size() / 2, "\xFF\xC3");
  const char* patterns[] = {"\\w+$", "^\\p{L}", "(?i)stra\xC3\x9F" "e", "(?i)^k", "\\bword\\b", "\xC3\xA9.\xC3\xA9",
                            "^.{3}$", "\\X{2}$", "[^\\x00-\\x7F]{2}", "\\S \\S", "\xF0\x9F\x98\x80$", "(?<=t)\xC3\xA9"};
  for (const std::string* subject : {&text, &broken}) {
    std::vector<Range> pieces;
    for (std::size_t start = 0; start < subject->size();) {
      // Each line was written with a line feed, so the search always finds one and needs no check
      // for `npos`.
      const std::size_t end = subject->find('\n', start);
      pieces.emplace_back(start, end);
      start = end + 1;
    }
    // Running the ranges backward as well catches a matcher that relies on positions remembered
    // from an earlier range and can only move forward.
    auto backward = pieces;
    std::reverse(backward.begin(), backward.end());
    for (const char* pattern : patterns) {
      RegexMatcher matcher(compiled(pattern));
      ASSERT_TRUE(matcher.setText(*subject));
      for (const auto* order : {&pieces, &backward}) {
        for (const auto& [begin, end] : *order) {
          const bool alone = compiled(pattern)->matchesAnywhere(subject->substr(begin, end - begin)).value();
          // ASSERT ends the test at the first difference; there are 72,000 comparisons in all.
          ASSERT_EQ(matcher.matchesIn(begin, end).value(), alone) << pattern << " on bytes " << begin << " to " << end;
        }
      }
    }
  }
}

TEST(Regex, RangeSearchKeepsTheLimits) {
  const std::string text = "ok\n" + std::string(1 << 20, 'a') + "b\nok";
  RegexMatcher matcher(compiled("(a+)+$"), {.timeLimit = std::chrono::milliseconds(100)});
  ASSERT_TRUE(matcher.setText(text));
  EXPECT_EQ(matcher.matchesIn(0, 2).value(), false);
  // Three bytes are taken off each end, "ok" and its line feed, which leaves the a's and the final
  // b.
  auto slow = matcher.matchesIn(3, text.size() - 3);
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().kind, RegexError::Kind::timeLimit);
  // The matcher stays usable after a timed-out range, and the time spent there is not charged to
  // this one.
  EXPECT_EQ(matcher.matchesIn(text.size() - 2, text.size()).value(), false);  // each range has its own limit

  std::stop_source stop;
  stop.request_stop();
  // The stop is requested before the matcher exists, and the range must report `cancelled`, not a
  // timeout or a plain false.
  RegexMatcher stopped(compiled("(a+)+$"), {.stop = stop.get_token()});
  ASSERT_TRUE(stopped.setText(text));
  auto cancelled = stopped.matchesIn(3, text.size() - 3);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, RegexError::Kind::cancelled);
}

TEST(Regex, SharedAcrossThreads) {
  Regex::resetCache();
  std::vector<std::jthread> threads;
  std::vector<int> failures(8, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // At the same `i`, neighbouring threads ask for neighbouring numbers, so the eight threads
        // keep requesting the same 80 patterns and meet in the cache, on lookups as well as
        // insertions.
        auto regex = Regex::compile("item" + std::to_string((i + t) % 80) + "\\s*=\\s*(\\d+)");
        if (!regex) {
          ++failures[t];
          continue;
        }
        auto match = (*regex)->search("x item" + std::to_string((i + t) % 80) + " = 17;");
        // The number is the last two bytes of the match, so group 1 must be exactly that range.
        // Each thread counts failures in its own element, which needs no lock.
        if (!match || !*match || (*match)->groups[1] != std::optional<Range>(Range((*match)->end - 2, (*match)->end))) {
          ++failures[t];
        }
      }
    });
  }
  // Destroying a `jthread` joins it, so the counts are complete before they are read. It also has
  // to happen here because `failures`, declared later, would be destroyed before the threads.
  threads.clear();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace quv
