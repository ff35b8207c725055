/*
 * Checks that output captured piece by piece, with only its head kept, equals what one would get
 * from holding the whole text. The function whole() computes the expected result in the simple
 * way, and captured() feeds the same bytes through OutputCapture in fixed-size pieces. Lengths are
 * counted in grapheme clusters after broken UTF-8 is repaired, so a piece boundary may fall inside
 * a character. The last test does the same for a notice attached after the capture.
 */
#include "engine/proc/output_capture.h"

#include <gtest/gtest.h>

#include "engine/base/text.h"
#include "engine/proc/memory_guard.h"

namespace quv {
namespace {

// What a reader that holds the whole text would see: the text repaired, its first `keep` characters
// and the count of the rest.
CapturedOutput whole(std::string_view bytes, std::size_t keep) {
  std::string text = text::repairUTF8(bytes);
  std::string head(text::graphemePrefix(text, keep));
  std::uint64_t total = text::graphemeCount(text);
  std::uint64_t feeds = 0;
  // Counts trailing line feeds and stops at one that belongs to a CR LF pair: "\r\n\n\n" gives 2,
  // "\r\n\r\n" gives 0.
  for (std::size_t j = text.size(); j > 0 && text[j - 1] == '\n' && !(j >= 2 && text[j - 2] == '\r'); --j) ++feeds;
  return {head, total - text::graphemeCount(head), feeds};
}

CapturedOutput captured(std::string_view bytes, std::size_t keep, std::size_t piece) {
  OutputCapture capture(keep);
  for (std::size_t i = 0; i < bytes.size(); i += piece) capture.append(bytes.substr(i, piece));
  return capture.finish();
}

const std::string samples[] = {
    "",
    "plain ascii line\nsecond\n\n",
    "crlf\r\nlines\r\n\r\n",
    "cr then lf in pieces\r\n\n\n",
    "e\u0301\u0301 combining marks a\u0308",
    "family \U0001F468\u200D\U0001F469\u200D\U0001F467 and flags \U0001F1F0\U0001F1F7\U0001F1EF\U0001F1F5\U0001F1FA",
    "\u1100\u1161\u11A8 hangul jamo and \uAC01",
    "bad \xff\xfe bytes \xe2\x82 cut \xf0\x9f\x98",
    "mixed ascii then mark: a\u0301b\n",
};

TEST(OutputCaptureTest, PiecesGiveTheSameResultAsTheWholeText) {
  for (const auto& sample : samples) {
    for (std::size_t keep : {0u, 1u, 3u, 7u, 1000u}) {
      auto expected = whole(sample, keep);
      // One-byte pieces split every multi-byte character and CR LF pair, while 4096 takes each
      // sample in one go.
      for (std::size_t piece : {1u, 2u, 3u, 5u, 4096u}) {
        EXPECT_EQ(captured(sample, keep, piece), expected) << "sample " << sample << " keep " << keep << " piece "
                                                            << piece;
      }
    }
  }
}

TEST(OutputCaptureTest, LongOutputKeepsTheHeadAndCountsTheRest) {
  std::string big;
  // Each line is 9 characters in 13 bytes, as the accented letter and CR LF count once each. Of
  // 450,000 characters 420,000 are dropped, and piece ends fall at varying places within a line.
  for (int i = 0; i < 50'000; ++i) big += "line \u00e9\u0301 x\r\n";
  auto result = captured(big, 30'000, 65'536);
  EXPECT_EQ(result, whole(big, 30'000));
  EXPECT_EQ(text::graphemeCount(result.head), 30'000u);
}

TEST(OutputCaptureTest, HeadByteCapStopsTheHeadEarly) {
  // The second argument limits the head in bytes: 10 of the 16 are kept although 1000 characters
  // were allowed, and the other 6 are still counted.
  OutputCapture capture(1000, 10);
  capture.append("0123456789abcdef");
  auto result = capture.finish();
  EXPECT_EQ(result.head, "0123456789");
  EXPECT_EQ(result.omitted, 6u);
}

TEST(OutputCaptureTest, NoticeMatchesAddingItToTheWholeText) {
  const std::string notice = "[killed \u2014 note]";
  const std::string texts[] = {"", "out\n\n\n", "out\r\n", "abcdef\n\n", "ab\n\n\n\n\n\n", "\n\n\n\n\n", "abcdefgh"};
  for (const auto& text : texts) {
    for (std::size_t keep : {0u, 2u, 3u, 4u, 100u}) {
      // The reference adds the notice first and cuts afterwards; the capture has cut already when
      // the notice comes, yet both must agree.
      auto full = MemoryGuard::add(notice, text);
      std::string head(text::graphemePrefix(full, keep));
      auto got = attachNotice(captured(text, keep, 1), notice);
      // The head may run past `keep` only when nothing was dropped.
      std::uint64_t total = text::graphemeCount(full);
      // For "ab" with six line feeds the full text is "ab", one line feed and the 15-character
      // notice, so head and omitted must add up to 18.
      EXPECT_EQ(text::graphemeCount(got.head) + got.omitted, total) << text << " keep " << keep;
      if (got.omitted > 0) {
        EXPECT_EQ(got.head, head) << text << " keep " << keep;
      } else {
        EXPECT_EQ(got.head, full) << text << " keep " << keep;
      }
    }
  }
  auto untouched = attachNotice(captured("x\n", 1, 1), std::nullopt);
  EXPECT_EQ(untouched.head, "x");
  EXPECT_EQ(untouched.omitted, 1u);
}

}  // namespace
}  // namespace quv
