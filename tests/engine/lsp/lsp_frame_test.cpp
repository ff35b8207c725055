/*
 * Checks the Content-Length framing of language server messages in both directions. Encoding is
 * compared with exact bytes; decoding is driven by appending bytes to an LSPReceiveBuffer by hand
 * and calling next until it has nothing more to give. The tests keep three outcomes of next apart:
 * a body, an empty optional when more bytes are needed, and an error. After a call they look at
 * pending, size or empty to see which bytes were consumed, because an unfinished or failed frame
 * has to stay in the buffer whole.
 */
#include "engine/lsp/lsp_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// Builds the plain frame by hand, so the decoding tests do not rest on encode. size() counts
// bytes: frame("{}") gives "Content-Length: 2", the blank line and then the two bytes.
std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(LSPFrame, EncodeWritesOneHeaderAndTheCanonicalBody) {
  // The keys are written as method, jsonrpc and expected back as jsonrpc, method, so the output
  // order does not follow the order given here.
  JSONValue message = JSONObject{{"method", "exit"}, {"jsonrpc", "2.0"}};
  const std::string body = R"({"jsonrpc":"2.0","method":"exit"})";
  EXPECT_EQ(lsp_frame::encode(message), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // The length counts bytes, not characters.
  JSONValue hangul = JSONObject{{"text", "가/"}};
  // The Hangul syllable takes three bytes in UTF-8, so this body of 13 characters has length 15.
  // The slash goes out without a backslash.
  EXPECT_EQ(lsp_frame::encode(hangul), "Content-Length: 15\r\n\r\n{\"text\":\"가/\"}");
}

TEST(LSPFrame, FramesComeOutWholeAndInOrder) {
  LSPReceiveBuffer buffer;
  buffer.append(frame("{\"a\":1}") + frame("{}"));
  EXPECT_EQ(lsp_frame::next(buffer).value(), "{\"a\":1}");
  EXPECT_EQ(lsp_frame::next(buffer).value(), "{}");
  // The outer value() only says that there was no error; the empty optional inside it means that
  // no whole frame is left.
  EXPECT_EQ(lsp_frame::next(buffer).value(), std::nullopt);
  EXPECT_TRUE(buffer.empty());

  // A frame cut anywhere, even inside the separator, gives nothing until its last byte arrives.
  const std::string first = "Content-Type: application/vscode-jsonrpc\r\nContent-Length: 2\r\n\r\n{}";
  const std::string whole = first + frame("[1]");
  // The cut stops one byte short of the first frame's end, so the first append never completes it.
  // The second append brings the rest of that frame and all of the next one, which is why two
  // calls then succeed in a row.
  for (std::size_t cut = 1; cut < first.size(); ++cut) {
    LSPReceiveBuffer pieces;
    pieces.append(whole.substr(0, cut));
    EXPECT_EQ(lsp_frame::next(pieces).value(), std::nullopt) << cut;
    // Waiting for more must not consume anything, even when the header is already complete and
    // only the body is short.
    EXPECT_EQ(pieces.pending(), whole.substr(0, cut));
    pieces.append(whole.substr(cut));
    EXPECT_EQ(lsp_frame::next(pieces).value(), "{}") << cut;
    EXPECT_EQ(lsp_frame::next(pieces).value(), "[1]") << cut;
  }
}

TEST(LSPFrame, PlainAndOtherHeadersMixInAnyPieces) {
  // Frames with the plain header are taken by the short path, the rest by the general one; the two hand over
  // the search position and the body gathered apart, wherever the bytes are cut.
  const std::string large = "\"" + std::string(300, 'b') + "\"";
  const std::string stream = frame("{}") + "Content-Type: x\r\nContent-Length: 3\r\n\r\n[1]" + frame(large) +
                             frame("[2]") + "Content-Length:4\r\n\r\n[33]" + frame("[]") +
                             "Content-Length: 1\r\nContent-Type: y\r\n\r\n7";
  const std::vector<std::string> bodies = {"{}", "[1]", large, "[2]", "[33]", "[]", "7"};
  // Step 1 delivers the stream byte by byte, and the last step delivers it in one append, so each
  // cut position is met along the way.
  for (std::size_t step = 1; step <= stream.size(); ++step) {
    LSPReceiveBuffer buffer;
    std::vector<std::string> got;
    // substr shortens the last piece when the stream's size is no multiple of step. The inner loop
    // drains after each append, since one piece can finish several frames.
    for (std::size_t at = 0; at < stream.size(); at += step) {
      buffer.append(std::string_view(stream).substr(at, step));
      while (auto body = lsp_frame::next(buffer).value()) got.emplace_back(*body);
    }
    EXPECT_EQ(got, bodies) << "in pieces of " << step;
    EXPECT_TRUE(buffer.empty()) << step;
  }

  // A failure after frames taken the short way leaves the rest as it was.
  LSPReceiveBuffer buffer;
  buffer.append(frame("{}") + frame("[]") + "Content-Length: 1x\r\n\r\n7");
  EXPECT_EQ(lsp_frame::next(buffer).value(), "{}");
  EXPECT_EQ(lsp_frame::next(buffer).value(), "[]");
  EXPECT_EQ(lsp_frame::next(buffer).error().description, "lsp: bad Content-Length \"1x\"");
  EXPECT_EQ(buffer.pending(), "Content-Length: 1x\r\n\r\n7");
}

TEST(LSPFrame, HeaderRules) {
  struct Case {
    std::string header;
    // An empty string here is a real, empty body and differs from nullopt, which marks a case that
    // must fail with the text in failure.
    std::optional<std::string> body;  // the body read, when no failure
    std::string failure;
  } cases[] = {
      {"Content-Length: 2", "{}", ""},
      {"  Content-Length :\t+2 ", "{}", ""},
      {"\r\nContent-Length: 9\r\nContent-Length: 2", "{}", ""},  // an empty line skipped, the last one wins
      {"Content-Length: -0", "", ""},
      {"Content-Length: 002", "{}", ""},
      {"Content-Length: 2\r\nContent-Length: 0", "", ""},
      {"Content-Length: 0000000002", "{}", ""},  // more digits than the plain form takes
      {"content-length: 2", std::nullopt, "lsp: missing Content-Length header"},
      {"Content-Type: x", std::nullopt, "lsp: missing Content-Length header"},
      {"Content-Length: -1", std::nullopt, "lsp: bad Content-Length \"-1\""},
      {"Content-Length: +-5", std::nullopt, "lsp: bad Content-Length \"+-5\""},
      {"Content-Length: ab", std::nullopt, "lsp: bad Content-Length \"ab\""},
      {"Content-Length: 2x", std::nullopt, "lsp: bad Content-Length \"2x\""},
      {"Content-Length: ", std::nullopt, "lsp: bad Content-Length \"\""},
      {"Content-Length: 99999999999999999999", std::nullopt, "lsp: bad Content-Length \"99999999999999999999\""},
      {"Content-Length: 67108865", std::nullopt, "lsp: message too large"},
      {"Content-Length: 2\r\nno colon here", std::nullopt, "lsp: malformed header \"no colon here\""},
      {"Content-Length: 2\r\nbad \xff", std::nullopt, "lsp: malformed header \"bad \xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    LSPReceiveBuffer buffer;
    // The same two bytes follow each header. A length of 0 therefore yields an empty body and
    // leaves "{}" unread, while 67108865 is refused from the header alone, one byte above the 64
    // MiB limit, without waiting for a body.
    const std::string bytes = c.header + "\r\n\r\n{}";
    buffer.append(bytes);
    auto body = lsp_frame::next(buffer);
    if (c.body) {
      ASSERT_TRUE(body) << c.header << ": " << body.error().description;
      // value_or turns an unfinished frame into a readable mismatch, where dereferencing the empty
      // optional would be undefined.
      EXPECT_EQ(body->value_or("<none>"), *c.body) << c.header;
    } else {
      ASSERT_FALSE(body) << c.header;
      EXPECT_EQ(body.error().description, c.failure) << c.header;
      EXPECT_EQ(buffer.pending(), bytes) << "a failure consumes nothing";
      // And it fails the same way again.
      EXPECT_EQ(lsp_frame::next(buffer).error().description, c.failure);
    }
  }
}

TEST(LSPFrame, SizeLimits) {
  LSPReceiveBuffer header;
  // Walks over the limit one byte at a time: 65,535 and 65,536 bytes without a blank line still
  // wait for more, and byte 65,537 makes the call fail.
  header.append(std::string(65'535, 'x'));
  EXPECT_EQ(lsp_frame::next(header).value(), std::nullopt);
  header.append("x");
  EXPECT_EQ(lsp_frame::next(header).value(), std::nullopt) << "65,536 bytes with no end are still a header";
  header.append("x");
  auto tooLong = lsp_frame::next(header);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().description, "lsp: header too long");
  EXPECT_EQ(header.size(), 65'537u);

  // Exactly 64 MiB, arriving in 64 KiB pieces.
  const std::size_t size = 67'108'864;
  LSPReceiveBuffer big;
  big.append("Content-Length: " + std::to_string(size) + "\r\n\r\n");
  const std::string piece(65'536, 'a');
  for (std::size_t got = 0; got < size; got += piece.size()) {
    // Called before each of the 1,024 pieces (67,108,864 / 65,536), so the body must be reported
    // as unfinished at each stage. ASSERT ends the test at the first wrong answer.
    ASSERT_EQ(lsp_frame::next(big).value(), std::nullopt);
    big.append(piece);
  }
  auto body = lsp_frame::next(big);
  // The first operand rules out an error and the second an unfinished frame; both must hold before
  // the body is dereferenced twice below.
  ASSERT_TRUE(body && *body);
  EXPECT_EQ((*body)->size(), size);
  EXPECT_TRUE(big.empty());
}

}  // namespace
}  // namespace quv
