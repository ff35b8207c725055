#include "engine/base/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quv::text {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

std::string repeatFFFD(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kFFFD;
  return out;
}

// ICU's own conversion with substitution, as a second opinion on the maximal-subpart rule.
std::string icuRepair(std::string_view bytes) {
  std::u16string utf16(bytes.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  utf16.resize(static_cast<std::size_t>(length));
  return fromUTF16(utf16);
}

TEST(TextRepair, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      // Boundaries of the valid ranges stay as they are.
      {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xF0\x90\x80\x80", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"},
      // The example of the Unicode standard: a truncated four-byte and three-byte sequence, stray bytes.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + kFFFD + kFFFD + kFFFD + "b" + kFFFD + "c" + kFFFD + kFFFD + "d"},
      // Overlong forms: the lead byte cannot start them, so every byte is replaced on its own.
      {"\xC0\xAF", repeatFFFD(2)},
      {"\xC1\xBF", repeatFFFD(2)},
      {"\xE0\x80\xAF", repeatFFFD(3)},
      {"\xE0\x9F\xBF", repeatFFFD(3)},
      {"\xF0\x80\x80\xAF", repeatFFFD(4)},
      {"\xF0\x8F\xBF\xBF", repeatFFFD(4)},
      // Surrogates encoded in UTF-8.
      {"\xED\xA0\x80", repeatFFFD(3)},
      {"\xED\xBF\xBF", repeatFFFD(3)},
      {"\xED\xA0\xBD\xED\xB8\x80", repeatFFFD(6)},
      // Above U+10FFFF and bytes that never occur.
      {"\xF4\x90\x80\x80", repeatFFFD(4)},
      {"\xF5\x80\x80\x80", repeatFFFD(4)},
      {"\xF8\x88\x80\x80\x80", repeatFFFD(5)},
      {"\xFE\xFF", repeatFFFD(2)},
      // Truncated sequences: each well-formed beginning is one replacement.
      {"\xE2\x82", kFFFD},
      {"\xE2\x82x", kFFFD + "x"},
      {"\xF0\x9F\x98", kFFFD},
      {"\xF0\x9F\x98\xE2\x82\xAC", kFFFD + "\xE2\x82\xAC"},
      {"\xC3", kFFFD},
      {"a\xC3\xC3\xA9", "a" + kFFFD + "\xC3\xA9"},
      // Stray continuation bytes.
      {"\x80", kFFFD},
      {"a\x80\xBF\x80z", "a" + repeatFFFD(3) + "z"},
      {"\xC3\xA9\xA9", "\xC3\xA9" + kFFFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(repairUTF8(c.input), c.expected);
    EXPECT_EQ(icuRepair(c.input), c.expected);
    EXPECT_EQ(isValidUTF8(c.input), c.input == c.expected);
    EXPECT_TRUE(isValidUTF8(repairUTF8(c.input)));
  }
}

TEST(TextRepair, AgreesWithICUOnRandomBytes) {
  std::mt19937 rng(7);
  const std::string alphabet = "a\x80\xBF\xC0\xC2\xDF\xE0\xE1\xED\xEF\xF0\xF4\xF5\xFF\x9F\xA0\x8F\x90";
  for (int round = 0; round < 2000; ++round) {
    std::string input(rng() % 12, 'a');
    for (char& c : input) c = alphabet[rng() % alphabet.size()];
    SCOPED_TRACE(testing::PrintToString(input));
    ASSERT_EQ(repairUTF8(input), icuRepair(input));
  }
}

TEST(TextRepair, CompletePrefixKeepsOnlyAnUnfinishedTail) {
  struct Case {
    std::string input;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"a\xE2", 1},
      {"a\xE2\x82", 1},
      {"a\xE2\x82\xAC", 4},
      {"a\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"a\xC3", 1},
      // Already ill-formed tails are not held back: waiting would not make them valid.
      {"a\xED\xA0", 3},
      {"a\xF4\x90", 3},
      {"a\xC0", 2},
      {"a\x80", 2},
      {"a\xE2\x82\xAC\x80", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(completeUTF8Prefix(c.input), c.expected);
  }
}

TEST(TextRepair, StreamDecodingWithCompletePrefixMatchesWholeRepair) {
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xE2\x82\xAC\xFF end";
  for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
    std::string pending, out;
    for (std::size_t i = 0; i < text.size(); i += chunk) {
      pending += text.substr(i, chunk);
      const std::size_t complete = completeUTF8Prefix(pending);
      out += repairUTF8(std::string_view(pending).substr(0, complete));
      pending.erase(0, complete);
    }
    out += repairUTF8(pending);
    EXPECT_EQ(out, repairUTF8(text)) << "chunk " << chunk;
  }
}

TEST(TextGraphemes, CountsUserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::size_t clusters;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 1},                                              // e + combining acute
      {"x\xCC\x81\xCC\xA3y", 2},                                      // two marks on one base
      {"abc\xCC\x81", 3},                                            // a mark right after an ASCII run
      {"\r\n", 1},
      {"a\r\nb", 3},
      {"\n\r", 2},
      {"\r\r\n\r\n\n", 4},                                              // CR LF pairs in a pure ASCII text
      {"x\r\r\n\xCC\x81", 4},                                         // CR LF ending an ASCII run
      {"ab\r\n\xCC\x81", 4},                                         // nothing joins a line break
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},  // family ZWJ sequence
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},                       // thumbs up + skin tone
      {"\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 2},  // two flags
      {"\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA", 2},       // a flag and a lone indicator
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},                   // conjoining jamo L V T
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", 3},                   // precomposed Hangul
      {"a\xFF\xCC\x81", 2},                                          // U+FFFD takes the mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(graphemeCount(c.text), c.clusters);
  }
}

// Long ASCII texts are counted 64 bytes at a time: a CR LF pair, a lone CR or a non-ASCII character at every
// position around the block edges must count as the cluster-by-cluster reading counts it.
TEST(TextGraphemes, LongTextsCountLikeTheirClusters) {
  const auto byClusters = [](const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = graphemePrefix(text.substr(at), 1).size() + at) ++count;
    return count;
  };
  for (const std::string insert : {"\r\n", "\r", "\r\r\n", "\xC3\xA9", "e\xCC\x81", "\r\xCC\x81"}) {
    for (std::size_t at = 0; at < 200; ++at) {
      std::string text(200, 'x');
      text.insert(at, insert);
      SCOPED_TRACE(testing::PrintToString(insert) + " at " + std::to_string(at));
      EXPECT_EQ(graphemeCount(text), byClusters(text));
    }
  }
}

// Korean prose (ASCII and precomposed syllables) is counted without ICU: next to every character that may join
// a syllable (vowel and trailing jamo, a leading jamo before it, a combining mark, a joiner, a variation
// selector) and around line breaks, the count must stay the cluster-by-cluster one.
TEST(TextGraphemes, KoreanProseCountsLikeItsClusters) {
  const auto byClusters = [](const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = graphemePrefix(text.substr(at), 1).size() + at) ++count;
    return count;
  };
  const std::string prose = "버그가 재현됩니다.\r\n창을 두 번 열면 crash\r가\n힣 멈춥니다";
  EXPECT_EQ(graphemeCount(prose), byClusters(prose));
  for (const std::string insert : {"\xE1\x85\xA1", "\xE1\x86\xAB", "\xE1\x84\x92", "\xCC\x81",
                                   "\xE2\x80\x8D", "\xEF\xB8\x8F", "\r", "\r\n", "\xEA\xB0\x80",
                                   "\xED\x9E\xA3", "\xED\x9E\xA4", "\xEA\xAF\xBF", "\xED\x9F\xB0"}) {
    for (std::size_t at = 0; at <= prose.size(); ++at) {
      if (at < prose.size() && (static_cast<unsigned char>(prose[at]) & 0xC0) == 0x80) continue;
      std::string text = prose;
      text.insert(at, insert);
      SCOPED_TRACE(testing::PrintToString(insert) + " at " + std::to_string(at));
      EXPECT_EQ(graphemeCount(text), byClusters(text));
    }
  }
  EXPECT_EQ(graphemeCount("\xEA\xB0"), 1u);  // a cut syllable is one replacement character
}

TEST(TextGraphemes, PrefixAndSuffixCutBetweenClusters) {
  const std::string flags = "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
  const std::string acute = "e\xCC\x81";
  struct Case {
    std::string text;
    std::size_t count;
    std::string prefix;
    std::string suffix;
  };
  const std::vector<Case> cases = {
      {"abc", 0, "", ""},
      {"abc", 2, "ab", "bc"},
      {"abc", 9, "abc", "abc"},
      {acute + "x", 1, acute, "x"},
      {"x" + acute, 1, "x", acute},
      {"ab\r\ncd", 3, "ab\r\n", "\r\ncd"},
      {flags, 1, flags.substr(0, 8), flags.substr(8)},
      {"ab" + flags, 3, "ab" + flags.substr(0, 8), "b" + flags},
      {"\xED\x95\x9C\xEA\xB5\xAD", 1, "\xED\x95\x9C", "\xEA\xB5\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " count " + std::to_string(c.count));
    EXPECT_EQ(graphemePrefix(c.text, c.count), c.prefix);
    EXPECT_EQ(graphemeSuffix(c.text, c.count), c.suffix);
  }
}

TEST(TextGraphemes, LongMixedTextAndManyThreads) {
  std::string unit = "ab\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\r\n\xED\x95\x9C";  // a, b+mark, space, emoji, CRLF, Hangul
  std::string text;
  for (int i = 0; i < 20000; ++i) text += unit;
  const std::size_t expected = 6 * 20000;
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(6);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) counts[t] = graphemeCount(text);
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t count : counts) EXPECT_EQ(count, expected);
  EXPECT_EQ(graphemePrefix(text, 6 * 100).size(), unit.size() * 100);
  EXPECT_EQ(graphemeSuffix(text, 6 * 100).size(), unit.size() * 100);
}

TEST(TextGraphemes, BytePrefixKeepsWholeClusters) {
  const std::string acute = "e\xCC\x81";                      // e + combining acute, 3 bytes
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7";  // man ZWJ girl, 11 bytes
  const std::string han = "\xED\x95\x9C";
  struct Cut {
    std::string text;
    std::size_t maxBytes;
    std::size_t kept;
  };
  const std::vector<Cut> cuts = {
      {"abc", 3, 3},          {"abc", 2, 2},          {"abc", 0, 0},
      {"a" + acute, 2, 1},    {"a" + acute, 3, 1},    {"a" + acute, 4, 4},
      {"a\r\nb", 2, 1},     {"a\r\nb", 3, 3},     {family + "x", 10, 0},
      {"x" + family, 11, 1},  {"x" + family, 12, 12}, {std::string(78, 'a') + han, 80, 78},
      {acute + "b", 1, 0},    {"ab" + acute, 3, 2},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " max " + std::to_string(c.maxBytes));
    EXPECT_EQ(graphemeBytePrefix(c.text, c.maxBytes), c.text.substr(0, c.kept));
  }

  // Against counting whole clusters, over random mixes of awkward characters.
  const std::vector<std::string> parts = {"a", "\r", "\n", "\xCC\x81", han, "\xE2\x80\x8D", family,
                                          "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xB0", " "};
  std::mt19937 rng(24);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += parts[rng() % parts.size()];
    const std::size_t maxBytes = rng() % (text.size() + 2);
    std::string_view best;
    for (std::size_t count = 0; count <= graphemeCount(text); ++count) {
      std::string_view candidate = graphemePrefix(text, count);
      if (candidate.size() <= maxBytes) best = candidate;
    }
    ASSERT_EQ(graphemeBytePrefix(text, maxBytes), best) << testing::PrintToString(text) << " max " << maxBytes;
  }
}

TEST(TextGraphemes, SplitsIntoClustersThatJoinBackToTheText) {
  const std::string text = "a\r\nb" "e\xCC\x81" "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "\xED\x95\x9C" "\xFF" "z";
  const auto pieces = graphemes(text);
  const std::vector<std::string_view> expected = {"a", "\r\n", "b", "e\xCC\x81", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                                  "\xED\x95\x9C", "\xFF", "z"};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(pieces.size(), graphemeCount(text));
  EXPECT_TRUE(graphemes("").empty());
}

TEST(TextCharacterClass, LettersNumbersAndWhiteSpaceOfAnyScript) {
  struct Case {
    std::string character;
    bool letterOrNumber;
    bool whitespace;
  };
  const Case cases[] = {
      {"a", true, false},
      {"e\xCC\x81", true, false},        // decomposed e with acute
      {"\xED\x95\x9C", true, false},     // Hangul syllable
      {"\xD9\xA3", true, false},         // Arabic-Indic digit three
      {"\xE2\x85\xA2", true, false},     // Roman numeral three
      {"7", true, false},
      {"/", false, false},
      {"-", false, false},
      {std::string(1, '\0'), false, false},
      {"\n", false, true},
      {"\r\n", false, true},
      {"\xE3\x80\x80", false, true},     // ideographic space
      {"\xC2\x85", false, true},         // next line
      {"\xE2\x80\xA8", false, true},     // line separator
      {"\xCC\x81", false, false},        // a combining mark alone
      {"\xFF", false, false},             // ill-formed
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLetterOrNumber(c.character), c.letterOrNumber) << c.character;
    EXPECT_EQ(isWhitespace(c.character), c.whitespace) << c.character;
  }
}

TEST(TextScalars, CountAndCutAtScalarBoundaries) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(scalarCount("e\xCC\x81"), 2u);
  EXPECT_EQ(scalarCount(emoji + "a"), 2u);
  EXPECT_EQ(scalarCount("\xE2\x82x\xFF"), 3u);  // ill-formed parts count as one U+FFFD each
  EXPECT_EQ(scalarPrefix(emoji + "ab", 2), emoji + "a");
  EXPECT_EQ(scalarPrefix("ab", 5), "ab");
  EXPECT_EQ(scalarPrefix("\xE2\x82x", 1), "\xE2\x82");

  struct Cut {
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  };
  const std::vector<Cut> cuts = {
      {"a" + emoji, 1, "a"},
      {"a" + emoji, 3, "a"},
      {"a" + emoji, 4, "a"},
      {"a" + emoji, 5, "a" + emoji},
      {"\xC3\xA9", 1, ""},
      {"abc", 0, ""},
      {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},
      {"\xE2\x82x", 1, ""},
      {"\xE2\x82x", 2, "\xE2\x82"},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " max " + std::to_string(c.maxBytes));
    EXPECT_EQ(bytePrefix(c.text, c.maxBytes), c.expected);
  }
  EXPECT_EQ(nextScalarBoundary("a" + emoji + "b", 2), 5u);
  EXPECT_EQ(nextScalarBoundary("a" + emoji + "b", 5), 5u);
  EXPECT_EQ(nextScalarBoundary("ab", 7), 2u);
}

TEST(TextScalars, UTF16Conversions) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(utf16Count(text), 4u);
  EXPECT_EQ(toUTF16(text), u"a\u00E9\U0001F600");
  EXPECT_EQ(fromUTF16(toUTF16(text)), text);
  EXPECT_EQ(toUTF16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  const char16_t lone[] = {0xD800, u'a', 0xDC00, 0};
  EXPECT_EQ(fromUTF16(lone), kFFFD + "a" + kFFFD);
}

// The fast conversion of well-formed text gives what the general one gives, whatever mix of ASCII runs
// (taken sixteen bytes at a time) and other sequences the text has, and refuses any ill-formed text.
TEST(TextScalars, WellFormedConversionAgreesWithTheGeneralOne) {
  std::mt19937 rng(11);
  const std::vector<std::string> pieces = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\x7F",
                                           "\x80",     "\xC0\x80",     "\xED\xA0\x80",     "\xE2\x82",     "\xF5"};
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    for (int part = static_cast<int>(rng() % 6); part >= 0; --part) {
      input.append(rng() % 40, static_cast<char>('a' + rng() % 26));
      input += pieces[rng() % pieces.size()];
    }
    if (round % 2 == 0) input.append(rng() % 40, 'z');
    SCOPED_TRACE(testing::PrintToString(input));
    std::u16string out(input.size(), u'\0');
    const std::optional<std::size_t> written = wellFormedToUTF16(input, out.data());
    ASSERT_EQ(written.has_value(), isValidUTF8(input));
    if (!written) continue;
    out.resize(*written);
    ASSERT_EQ(out, toUTF16(input));
    ASSERT_EQ(*written == input.size(), std::all_of(input.begin(), input.end(), [](char c) { return c >= 0; }));
  }
}

TEST(TextScalars, ReadAppendAndWhiteSpace) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82";
  EXPECT_EQ(scalarAt(text, 0).scalar, U'a');
  EXPECT_EQ(scalarAt(text, 1).scalar, U'\u00E9');
  EXPECT_EQ(scalarAt(text, 1).length, 2u);
  EXPECT_EQ(scalarAt(text, 3).scalar, U'\U0001F600');
  EXPECT_EQ(scalarAt(text, 7).scalar, U'\uFFFD');  // an unfinished sequence at the end
  EXPECT_EQ(scalarAt(text, 7).length, 2u);
  std::string out;
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) appendScalar(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The White_Space property over every scalar value, as ICU has it.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(isWhiteSpace(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(TextGraphemes, LoneASCIIClusterAgreesWithTheBreakIterator) {
  // Each ASCII byte of each text: a cluster by itself exactly when the clusters say so.
  const std::vector<std::string> texts = {
      "a|b",  "|\xCC\x81",          // combining acute after the pipe
      "- \xCC\x81x",                  // a space that carries a combining mark
      "\xD8\x80|",                    // ARABIC NUMBER SIGN is prepended to what follows
      "#\xEF\xB8\x8F\xE2\x83\xA3",  // keycap sequence
      "a\xE2\x80\x8D",               // zero-width joiner
      "\t\xCC\x81",                  // a control never joins
      "\r\n\r",      "x\xE0\xA4\xBE",  // spacing mark (Devanagari AA)
      "\xFF-\xE2\x80",
  };
  for (const auto& t : texts) {
    std::vector<bool> expected(t.size(), false);
    std::size_t start = 0;
    for (const auto cluster : graphemes(t)) {
      if (cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) < 0x80) expected[start] = true;
      start += cluster.size();
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(t) + " at " + std::to_string(i));
      EXPECT_EQ(isLoneCluster(t, i), static_cast<bool>(expected[i]));
    }
  }
  EXPECT_FALSE(isLoneCluster("a", 1));
}

TEST(TextNormalisation, CanonicallyEquivalentTextsCompareEqual) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"\xC3\xA9", "e\xCC\x81", true},                             // é, e + acute
      {"\xC3\x85", "\xE2\x84\xAB", true},                          // Å, ANGSTROM SIGN
      {"A\xCC\x8A", "\xE2\x84\xAB", true},
      {"a\xCC\xA3\xCC\x81", "a\xCC\x81\xCC\xA3", true},             // marks in either order
      {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", true},  // 한 and its jamo
      {"\xC3\xA9", "e", false},
      {"\xEF\xAC\x81", "fi", false},                               // compatibility only, not canonical
      {"abc", "abd", false},
      {"\xFF", kFFFD, true},                                       // ill-formed bytes read as U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
    EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
  }
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(nfc("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");
  EXPECT_EQ(nfc("x\xC3"), "x" + kFFFD);
}

TEST(TextCase, RootLocaleMapping) {
  struct Case {
    std::string input;
    std::string lower;
    std::string upper;
  };
  const std::vector<Case> cases = {
      {"Hello, World 1", "hello, world 1", "HELLO, WORLD 1"},
      // No Turkish rules: I lowers to i, and İ to i + combining dot above.
      {"I\xC4\xB0", "ii\xCC\x87", "I\xC4\xB0"},
      {"i", "i", "I"},
      // Greek capital sigma lowers to final sigma at the end of a word.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"},
      // Full mappings that change the length.
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
      {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
      {"A\xFF" "B", "a" + kFFFD + "b", "A" + kFFFD + "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(lowercased(c.input), c.lower);
    EXPECT_EQ(uppercased(c.input), c.upper);
  }
}

TEST(TextTrim, TheThreeSets) {
  using enum TrimSet;
  struct Case {
    std::string input;
    TrimSet set;
    std::string both;
    std::string leading;
    std::string trailing;
  };
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", emSpace = "\xE2\x80\x83";
  const std::string lineSeparator = "\xE2\x80\xA8", nel = "\xC2\x85", zwsp = "\xE2\x80\x8B";
  const std::vector<Case> cases = {
      {" \t a b \t ", spacesAndTabs, "a b", "a b \t ", " \t a b"},
      {"\n a \n", spacesAndTabs, "\n a \n", "\n a \n", "\n a \n"},
      {nbsp + "a", spacesAndTabs, nbsp + "a", nbsp + "a", nbsp + "a"},
      {nbsp + ideographic + "\ta" + emSpace, spaceSeparators, "a", "a" + emSpace, nbsp + ideographic + "\ta"},
      {"\ta\n", spaceSeparators, "a\n", "a\n", "\ta\n"},
      {lineSeparator + " a\r\n" + nel, whitespacesAndNewlines, "a", "a\r\n" + nel, lineSeparator + " a"},
      {zwsp + "a" + zwsp, whitespacesAndNewlines, zwsp + "a" + zwsp, zwsp + "a" + zwsp, zwsp + "a" + zwsp},
      {" \t ", spacesAndTabs, "", "", ""},
      {"", whitespacesAndNewlines, "", "", ""},
      {"\xFF \xE2\x80", whitespacesAndNewlines, "\xFF \xE2\x80", "\xFF \xE2\x80", "\xFF \xE2\x80"},
      {" \x80 ", whitespacesAndNewlines, "\x80", "\x80 ", " \x80"},
      {"\r\n" + nel + " a\t" + lineSeparator + "\x0B", lineBreaks, " a\t", " a\t" + lineSeparator + "\x0B",
       "\r\n" + nel + " a\t"},
      {nbsp + "a\n", lineBreaks, nbsp + "a", nbsp + "a\n", nbsp + "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input) + " set " + std::to_string(static_cast<int>(c.set)));
    EXPECT_EQ(trim(c.input, c.set), c.both);
    EXPECT_EQ(trimLeading(c.input, c.set), c.leading);
    EXPECT_EQ(trimTrailing(c.input, c.set), c.trailing);
  }
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank(" \n\r\t" + ideographic + lineSeparator));
  EXPECT_FALSE(isBlank(" a "));
  EXPECT_FALSE(isBlank(zwsp));
}

TEST(TextLines, SplitAtLineFeedsWithAndWithoutCRLFAsOneCharacter) {
  using enum LineBreaks;
  using enum EmptyPieces;
  using Pieces = std::vector<std::string_view>;
  struct Case {
    std::string input;
    LineBreaks breaks;
    EmptyPieces empty;
    Pieces pieces;
  };
  const std::vector<Case> cases = {
      {"", everyLineFeed, keep, {""}},
      {"", everyLineFeed, drop, {}},
      {"a\n\nb\n", everyLineFeed, keep, {"a", "", "b", ""}},
      {"a\n\nb\n", everyLineFeed, drop, {"a", "b"}},
      {"a\r\nb", everyLineFeed, keep, {"a\r", "b"}},
      {"a\r\nb", crlfIsOneCharacter, keep, {"a\r\nb"}},
      {"a\r\n\nb\r", crlfIsOneCharacter, keep, {"a\r\n", "b\r"}},
      {"\r\n", crlfIsOneCharacter, drop, {"\r\n"}},
      {"\n\r\n", crlfIsOneCharacter, drop, {"\r\n"}},
      {"x\ry", crlfIsOneCharacter, keep, {"x\ry"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(splitLines(c.input, c.breaks, c.empty), c.pieces);
  }
  EXPECT_EQ(firstNonEmptyLine("\n\n  \nb"), "  ");
  EXPECT_EQ(firstNonEmptyLine("\n\n"), "\n\n");
  EXPECT_EQ(firstNonEmptyLine(""), "");
}

TEST(TextLines, EllipsizedCountsClusters) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(ellipsized("abc", 3), "abc");
  EXPECT_EQ(ellipsized("abcd", 3), "abc…");
  EXPECT_EQ(ellipsized(family + family + "e\xCC\x81", 3), family + family + "e\xCC\x81");
  EXPECT_EQ(ellipsized(family + family + "e\xCC\x81x", 3), family + family + "e\xCC\x81…");
  EXPECT_EQ(ellipsized("한국어입니다", 100, 99), "한국어입니다");
  EXPECT_EQ(ellipsized(std::string(150, 'a'), 100, 99), std::string(99, 'a') + "…");
  EXPECT_EQ(ellipsized(std::string(100, 'a'), 100, 99), std::string(100, 'a'));
}

}  // namespace
}  // namespace quv::text
