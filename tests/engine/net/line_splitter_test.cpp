// Line splitting of a streamed body: every break the transport knows, no empty lines, and the same
// lines whichever way the bytes are cut into pieces; the batches the lines travel in.
#include "engine/net/line_splitter.h"
#include "engine/net/line_stream.h"

#include <gtest/gtest.h>

#include "support/plain_lines.h"

namespace quv::net {
namespace {

std::vector<std::string> splitInPieces(std::string_view body, const std::vector<std::size_t>& cuts) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    splitter.feed(body.substr(at, cut - at), lines);
    at = cut;
  }
  splitter.feed(body.substr(at), lines);
  splitter.finish(lines);
  return lines;
}

TEST(LineSplitter, SplitsAtEveryBreakAndDropsEmptyLines) {
  struct Case {
    std::string body;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"data: a\n\ndata: b\n\n", {"data: a", "data: b"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\vb\fc", {"a", "b", "c"}},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a", "b", "c", "d"}},
      {"\n\r\n\r\r\n", {}},
      {"", {}},
      {"last line without break", {"last line without break"}},
      // Near misses of the multi-byte breaks are text, not breaks.
      {"\xC2\xA0x\xE2\x80\xA6y\xE2\x81\xA8", {"\xC2\xA0x\xE2\x80\xA6y\xE2\x81\xA8"}},
      // Invalid bytes become U+FFFD; a lead byte before a break does not swallow it.
      {"bad \xFF\xFE ok\n\xE2\nx\xC2", {"bad \xEF\xBF\xBD\xEF\xBF\xBD ok", "\xEF\xBF\xBD", "x\xEF\xBF\xBD"}},
      {"\xF0\x9F\x98\x80 emoji\n", {"\xF0\x9F\x98\x80 emoji"}},
      // Well-formed once the break is gone, but each line alone is not.
      {"x\xC3\n\xA9y\n", {"x\xEF\xBF\xBD", "\xEF\xBF\xBDy"}},
      // Long runs, so the word-at-a-time skip meets breaks and non-ASCII at every offset.
      {"data: {\"text\":\"hello\"}\r\n\r\ndata: caf\xC3\xA9 and more text here\xE2\x80\xA8tail of it all",
       {"data: {\"text\":\"hello\"}", "data: caf\xC3\xA9 and more text here", "tail of it all"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitInPieces(c.body, {}), c.lines) << c.body;
    // Every single cut point, and byte-by-byte, give the same lines.
    for (std::size_t cut = 1; cut < c.body.size(); ++cut) {
      EXPECT_EQ(splitInPieces(c.body, {cut}), c.lines) << c.body << " cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.body.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(splitInPieces(c.body, everyByte), c.lines) << c.body;
  }
}

// Each break at every offset of a long line, after text full of bytes that look like the start of a
// multi-byte break: the search that looks at several bytes at once finds the first real break wherever it
// lies, and skips the near misses.
TEST(LineSplitter, FindsEachBreakAtEveryOffsetOfALongLine) {
  const std::string text = "ab\xC3\xA9\xC2\xA0\xE2\x80\xA6\xE2\x86\xAF"
                           "cdefghijklmnopqrstuvwxyz0123456789\xC2\xA0\xE5\x9E\x8B";
  for (std::string_view lineBreak : {"\n", "\r", "\r\n", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    for (std::size_t length = 1; length <= text.size(); ++length) {
      const std::string first = text.substr(0, length);
      // Only lengths that end on a whole character make a well-formed first line.
      if (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) continue;
      const std::string body = first + std::string(lineBreak) + "tail";
      EXPECT_EQ(splitInPieces(body, {}), (std::vector<std::string>{first, "tail"})) << length;
      EXPECT_EQ(splitInPieces(body, {length + 1}), (std::vector<std::string>{first, "tail"})) << length;
    }
  }
}

using test::plainLines;

// Long bodies, dense with breaks and with characters that begin as the multi-byte breaks do, cut into pieces
// of many sizes: the search that reads many bytes at once gives the lines the plain search gives, whether a
// break lies inside its bytes, across their end, or across the end of a piece.
TEST(LineSplitter, LongBodiesGiveTheLinesOfAPlainSearch) {
  const std::vector<std::string> atoms = {"a",        "data: ",       "\n",  "\r\n", "\r",  "\v",  "\f",
                                          "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\xA0", "\xE2\x80\xA6",
                                          "\xE2\x81\xA8", "\xC3\xA9", "\xE5\x9E\x8B", "0123456789abcdef", "\n\n"};
  std::uint64_t seed = 146;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (int round = 0; round < 200; ++round) {
    std::string body;
    const std::size_t atomCount = 1 + next() % 400;
    for (std::size_t i = 0; i < atomCount; ++i) body += atoms[next() % atoms.size()];
    const std::vector<std::string> expected = plainLines(body);
    ASSERT_EQ(splitInPieces(body, {}), expected) << round;
    for (std::size_t step : {std::size_t{1} + next() % 7, std::size_t{60} + next() % 90, std::size_t{500}}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = step; at < body.size(); at += step) cuts.push_back(at);
      ASSERT_EQ(splitInPieces(body, cuts), expected) << round << " step " << step;
    }
  }
}

TEST(LineSplitter, DeliversCompleteLinesBeforeTheBodyEnds) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  splitter.feed("data: a\n\ndata: b", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"data: a"});
  splitter.feed("c\xE2\x80", lines);
  EXPECT_EQ(lines.size(), 1u);
  splitter.feed("\xA8", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"data: a", "data: bc"}));
}

TEST(LineStream, HandsOutTheLinesOfEachBatchInOrder) {
  auto [feed, stream] = makeLineStream();
  LineBatch first;
  first.add("a");
  first.add("bc");
  ASSERT_TRUE(feed.push(std::move(first)));
  ASSERT_TRUE(feed.push(LineBatch()));  // an empty batch is no line
  ASSERT_TRUE(feed.push(std::string_view("d")));
  feed.close();
  EXPECT_EQ(stream.tryPop(), "a");
  std::vector<std::string> rest;
  while (auto line = stream.pop()) rest.emplace_back(*line.value);
  EXPECT_EQ(rest, (std::vector<std::string>{"bc", "d"}));
  EXPECT_TRUE(stream.finished());
  EXPECT_FALSE(stream.error());
}

}  // namespace
}  // namespace quv::net
