// The Content-Length framing of the Copilot CLI's channel: every header variation gives the same bodies whether
// the bytes come whole or one at a time, and a written frame counts bytes.
#include "engine/agentcli/frame_reader.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

// The tests push framed bytes through a FrameReader and compare the bodies that feed returns. One
// call may return none, one or several bodies, and whatever is incomplete stays in the reader for
// the next call. The same table therefore runs through a single feed and through one feed per
// byte, which have to agree. Later tests check the buffered byte count, a body far larger than its
// chunks, and that the output of frame can be read back.
std::vector<std::string> whole(std::string_view bytes) {
  FrameReader reader;
  return reader.feed(bytes);
}

std::vector<std::string> byteByByte(std::string_view bytes) {
  FrameReader reader;
  std::vector<std::string> out;
  for (char c : bytes) {
    // Each view covers only the loop's local c, so the reader has to keep its own copy of the byte
    // between calls.
    for (auto& body : reader.feed(std::string_view(&c, 1))) out.push_back(std::move(body));
  }
  return out;
}

TEST(FrameReader, HeaderVariationsGiveTheSameBodiesWholeAndByteByByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> bodies;
  };
  // Most rejected headers are followed by a valid frame, which shows that reading resumes right
  // after the separator. A repeated length with only blanks as its value replaces the earlier one
  // and drops the header, whereas one with nothing after the colon leaves the earlier 2 in force.
  const std::vector<Case> cases{
      {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 7\r\n\r\n{\"a\":1}", {"{}", "{\"a\":1}"}},
      {"lower-case name, padded value", "content-length:   3 \t\r\n\r\nabc", {"abc"}},
      {"plus sign", "Content-Length: +3\r\n\r\nabc", {"abc"}},
      {"zero is dropped with its separator", "Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"negative", "Content-Length: -4\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"not a number", "Content-Length: 3x\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"no length at all", "Content-Type: a\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"the last length decides", "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", {"xy"}},
      {"an unreadable last length drops the header", "Content-Length: 1\r\nContent-Length: z\r\n\r\nContent-Length: 1\r\n\r\nq",
       {"q"}},
      {"a blank last length drops it too", "Content-Length: 1\r\nContent-Length:  \r\n\r\nContent-Length: 1\r\n\r\nq", {"q"}},
      {"a length without a value is skipped", "Content-Length: 2\r\nContent-Length:\r\n\r\nab", {"ab"}},
      {"content type beside it", "Content-Type: application/json; a=b\r\nContent-Length: 2\r\n\r\n{}", {"{}"}},
      {"leading colons before the name", "::Content-Length: 2\r\n\r\n{}", {"{}"}},
      {"a value holding colons", "Content-Length: 2:3\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"too large for 64 bits", "Content-Length: 99999999999999999999\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"body holds a separator", "Content-Length: 6\r\n\r\n\r\n\r\n{}", {"\r\n\r\n{}"}},
      {"incomplete body waits", "Content-Length: 5\r\n\r\nabc", {}},
      {"no separator yet", "Content-Length: 5\r\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole(c.bytes), c.bodies) << c.name;
    EXPECT_EQ(byteByByte(c.bytes), c.bodies) << c.name;
  }
}

TEST(FrameReader, AFrameInThreeChunksArrivesWithTheLast) {
  FrameReader reader;
  EXPECT_EQ(reader.feed("Content-Len"), std::vector<std::string>{});
  EXPECT_EQ(reader.feed("gth: 4\r\n\r\n{\""), std::vector<std::string>{});
  // Header bytes stay buffered until the body is whole: 17 for the length line, 4 for the
  // separator and 2 of the body make 23.
  EXPECT_EQ(reader.buffered(), 23u);
  // The body is cut by length alone; it contains a brace inside quotes and is not even valid JSON.
  EXPECT_EQ(reader.feed("}\"Content-Length: 2\r\n\r\n{}"), (std::vector<std::string>{"{\"}\"", "{}"}));
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReader, ALargeFrameInSmallChunksSurvivesCompaction) {
  FrameReader reader;
  std::string small = FrameReader::frame(JSONObject{{"n", 1.0}});
  std::string body(300'000, 'x');
  std::string bytes = small + small + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + small;
  std::vector<std::string> out;
  // The first chunk holds both small frames, the large header and the start of its body; the large
  // body and the final small frame complete together in the last chunk, which substr shortens to
  // what is left.
  for (std::size_t at = 0; at < bytes.size(); at += 4093) {
    for (auto& each : reader.feed(std::string_view(bytes).substr(at, 4093))) out.push_back(std::move(each));
  }
  // Guards the indexing below, which would run past the end if a frame were lost.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], R"({"n":1})");
  EXPECT_EQ(out[2], body);
  EXPECT_EQ(out[3], R"({"n":1})");
}

TEST(FrameReader, FramesSortKeysKeepSlashesAndCountBytes) {
  // The body is 17 bytes long, with 1.0 written as 1.
  EXPECT_EQ(FrameReader::frame(JSONObject{{"b", 1.0}, {"a", "x/y"}}), "Content-Length: 17\r\n\r\n{\"a\":\"x/y\",\"b\":1}");
  // "é" and "→" are two and three bytes.
  EXPECT_EQ(FrameReader::frame(JSONObject{{"t", "é→"}}), "Content-Length: 13\r\n\r\n{\"t\":\"é→\"}");
  // Reading the frame back shows that writer and reader both count 13 bytes, although the body has
  // only 10 characters.
  FrameReader reader;
  EXPECT_EQ(reader.feed(FrameReader::frame(JSONObject{{"t", "é→"}})), std::vector<std::string>{"{\"t\":\"é→\"}"});
}

}  // namespace
}  // namespace quv
