// The incremental response parser: every case is fed whole, one byte at a time and split at random, and
// must give the same answer each way.
#include "engine/net/http1_response_parser.h"

#include <gtest/gtest.h>

#include <random>

namespace quv {
namespace {

using Parser = HTTP1ResponseParser;
using Limits = Parser::Limits;
using Response = Parser::Response;
using Result = std::expected<Response, PinnedHTTPError>;

// The ways parse() cuts the same wire into pieces. The parser keeps its state between calls, so a
// cut inside a CR LF, a status code or a chunk size must not change the answer.
enum class Feed { whole, byteByByte, randomSplits };

// Feeds `wire` and, when the parser still wants more, calls finish() (the peer closed).
Result parse(std::string_view wire, Feed feed, Limits limits = Limits::standard, bool head = false, unsigned seed = 1) {
  // A new parser for each run, because a finished or failed one keeps giving its old answer.
  Parser parser(limits, head);
  std::mt19937 rng(seed);
  std::size_t at = 0;
  while (at < wire.size()) {
    std::size_t n = wire.size() - at;
    if (feed == Feed::byteByByte) n = 1;
    // Pieces of 1 to 7 bytes, capped at what is left. A piece is never empty, so the loop always
    // moves forward.
    if (feed == Feed::randomSplits) n = std::min<std::size_t>(n, 1 + rng() % 7);
    auto progress = parser.feed(wire.substr(at, n));
    if (!progress) return std::unexpected(progress.error());
    // Stops at the first Done, so bytes behind the end of a response reach the parser only when
    // they share a piece with its last byte. Whole feeding is the run that always covers this.
    if (auto* done = std::get_if<Parser::Done>(&*progress)) return done->response;
    at += n;
  }
  // An empty wire comes straight here. A body that ends with the connection is also completed
  // here, not by feed().
  return parser.finish();
}

// Every feeding gives `expected`.
void expectParse(std::string_view wire, const Result& expected, Limits limits = Limits::standard, bool head = false) {
  EXPECT_EQ(parse(wire, Feed::whole, limits, head), expected) << "whole: " << wire;
  EXPECT_EQ(parse(wire, Feed::byteByByte, limits, head), expected) << "byte by byte: " << wire;
  // The seeds are fixed, so a failure reported as "split 3" can be replayed with seed 3.
  for (unsigned seed = 1; seed <= 5; ++seed) {
    EXPECT_EQ(parse(wire, Feed::randomSplits, limits, head, seed), expected) << "split " << seed << ": " << wire;
  }
}

// Builds the expected success. `truncated` means the body was cut at the body limit; a peer that
// closes too early is an error instead and never sets it.
Response ok(std::string body, std::vector<HTTP1Header> headers = {}, int status = 200, std::string reason = "OK",
            bool truncated = false) {
  return Response{status, std::move(reason), std::move(headers), std::move(body), truncated};
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup in quv, where the type arguments of Result
// live. Inside the unnamed namespace that lookup would miss it, which is why that namespace is
// closed above and opened again below.
void PrintTo(const Result& result, std::ostream* out) {
  if (!result) {
    *out << describe(result.error());
    return;
  }
  *out << result->status << " '" << result->reason << "' [";
  for (const auto& h : result->headers) *out << h.name << ": " << h.value << "; ";
  *out << "] body " << result->body.size() << " bytes '" << result->body.substr(0, 40) << "'"
       << (result->truncated ? " truncated" : "");
}

namespace {

// Returns a bare std::unexpected so that one helper compares with both the answer of parse() and
// that of feed(), whose success types differ.
std::unexpected<PinnedHTTPError> fails(PinnedHTTPError e) { return std::unexpected(e); }

TEST(HTTP1ResponseParser, FiveByteBodyByteByByteIsDoneOnlyOnTheLastByte) {
  const std::string wire = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  Parser parser;
  // Stops one byte short: the final 'o' is held back, and until it arrives each call must ask for
  // more.
  for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
    ASSERT_EQ(parser.feed(wire.substr(i, 1)), Parser::Progress(Parser::NeedMore{})) << i;
  }
  EXPECT_EQ(parser.feed(wire.substr(wire.size() - 1)),
            Parser::Progress(Parser::Done{ok("hello", {{"Content-Length", "5"}})}));
  // Once done, further bytes are ignored and the same response comes back.
  EXPECT_EQ(parser.feed("HTTP/1.1 500 No\r\n\r\n"),
            Parser::Progress(Parser::Done{ok("hello", {{"Content-Length", "5"}})}));
  // Closing after the end is no error: finish() hands back the stored response.
  EXPECT_EQ(parser.finish(), ok("hello", {{"Content-Length", "5"}}));
}

TEST(HTTP1ResponseParser, StatusLines) {
  // The reason and the space before it may both be missing; the reason is then empty.
  expectParse("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", ok("", {{"Content-Length", "0"}}, 200, ""));
  expectParse("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n",
              ok("", {{"Content-Length", "0"}}, 404, "Not Found"));
  // Just one space separates code and reason. The second space and the trailing one belong to the
  // reason and are kept.
  expectParse("HTTP/1.1 999  two  spaces \r\nContent-Length: 0\r\n\r\n",
              ok("", {{"Content-Length", "0"}}, 999, " two  spaces "));
  // The reason is read as ISO 8859-1.
  expectParse("HTTP/1.1 200 Gr\xFC\xDF\r\nContent-Length: 0\r\n\r\n",
              ok("", {{"Content-Length", "0"}}, 200, "Gr\xC3\xBC\xC3\x9F"));

  // A line that cannot be HTTP/1.0 or 1.1 is unsupportedProtocol; one with the right version but a
  // bad code is malformedResponse. "HTTP/1.1 20" has 11 bytes, one short of version, space and
  // three digits, and counts as the former. A 1xx answer is an error of its own: the parser does
  // not skip ahead to the 200 behind it.
  const std::pair<std::string_view, PinnedHTTPError> bad[] = {
      {"HTTP/2 200 OK\r\n\r\n", PinnedHTTPError::unsupportedProtocol},
      {"HTTP/2.0 200 OK\r\n\r\n", PinnedHTTPError::unsupportedProtocol},
      {"HTTP/1.2 200 OK\r\n\r\n", PinnedHTTPError::unsupportedProtocol},
      {"HTTP/1.1 20\r\n\r\n", PinnedHTTPError::unsupportedProtocol},
      {"http/1.1 200 OK\r\n\r\n", PinnedHTTPError::unsupportedProtocol},
      {"<html>hello</html>", PinnedHTTPError::unsupportedProtocol},
      {"HTTP/1.1 200OK\r\n\r\n", PinnedHTTPError::malformedResponse},
      {"HTTP/1.1  200 OK\r\n\r\n", PinnedHTTPError::malformedResponse},
      {"HTTP/1.1 2x0 OK\r\n\r\n", PinnedHTTPError::malformedResponse},
      {"HTTP/1.1 099 Low\r\n\r\n", PinnedHTTPError::malformedResponse},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       PinnedHTTPError::informationalResponse},
      {"HTTP/1.1 199 Hint\r\n\r\n", PinnedHTTPError::informationalResponse},
      // An ISO 8859-1 byte counts as two bytes of the decoded line: long enough, but not three digits.
      {"HTTP/1.1 2\xE9\r\n\r\n", PinnedHTTPError::malformedResponse},
  };
  // The HTML case has no CR LF at all, so the check cannot wait for a complete status line.
  for (const auto& [wire, error] : bad) expectParse(wire, fails(error));
}

TEST(HTTP1ResponseParser, NonHTTPFailsOnTheFirstByteThatDiffers) {
  Parser parser;
  EXPECT_EQ(parser.feed("X"), fails(PinnedHTTPError::unsupportedProtocol));
  Parser late;
  // "HTT" can still grow into "HTTP/", so it is not refused yet.
  EXPECT_EQ(late.feed("HTT"), Parser::Progress(Parser::NeedMore{}));
  EXPECT_EQ(late.feed("X"), fails(PinnedHTTPError::unsupportedProtocol));
  EXPECT_EQ(late.feed("more"), fails(PinnedHTTPError::unsupportedProtocol)) << "a failed parser stays failed";
}

TEST(HTTP1ResponseParser, HeaderLines) {
  // Names keep their case, order and duplicates. Spaces and tabs around a value are dropped, and
  // an empty value is still a header.
  expectParse(
      "HTTP/1.1 200 OK\r\nA: 1\r\nb:\t two  \r\nA: 3\r\nX-Empty:\r\nContent-Length: 0\r\nLatin: caf\xE9\r\n\r\n",
      ok("",
         {{"A", "1"}, {"b", "two"}, {"A", "3"}, {"X-Empty", ""}, {"Content-Length", "0"}, {"Latin", "caf\xC3\xA9"}}));
  auto response = parse("HTTP/1.1 200 OK\r\nLocation: /a\r\nlocation: /b\r\nContent-Length: 0\r\n\r\n", Feed::whole);
  ASSERT_TRUE(response.has_value());
  // Lookup ignores case and the first match wins: "/a" was sent before "/b".
  EXPECT_EQ(response->value("LOCATION"), "/a");
  EXPECT_EQ(response->value("missing"), std::nullopt);

  // The first wire holds a NUL, so its length is given: 17 bytes of status line, 4 of "A: 1", the
  // NUL and 4 of line ends make 26. Without it the view would stop at the NUL and the case would
  // test an unfinished head. The others cover a lone LF, a lone CR, a folded line, a space before
  // the colon, a missing colon and an empty name.
  for (std::string_view wire : {
           std::string_view("HTTP/1.1 200 OK\r\nA: 1\0\r\n\r\n", 26),
           std::string_view("HTTP/1.1 200 OK\r\nA: 1\nB: 2\r\n\r\n"),
           std::string_view("HTTP/1.1 200 OK\r\nA: 1\rB: 2\r\n\r\n"),
           std::string_view("HTTP/1.1 200 OK\r\nA: 1\r\n folded\r\n\r\n"),
           std::string_view("HTTP/1.1 200 OK\r\nA : 1\r\n\r\n"),
           std::string_view("HTTP/1.1 200 OK\r\nno colon\r\n\r\n"),
           std::string_view("HTTP/1.1 200 OK\r\n: empty name\r\n\r\n"),
       }) {
    expectParse(wire, fails(PinnedHTTPError::malformedResponse));
  }
}

TEST(HTTP1ResponseParser, HeadLimits) {
  // The first number limits the head in bytes, the last one the body.
  const Limits small{64, 3, 100};
  // A head of exactly 64 bytes with its final CR LF CR LF is accepted; one byte more is not.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX: ";
  // The head so far is 17 + 19 + 3 = 39 bytes and the end takes 4, which leaves 21 for the filler.
  const std::string filler(64 - head.size() - 4, 'a');
  head += filler + "\r\n\r\n";
  ASSERT_EQ(head.size(), 64u);
  expectParse(head, ok("", {{"Content-Length", "0"}, {"X", filler}}), small);
  std::string longer = head;
  // Inserted before the closing CR LF CR LF, so only the value of X grows and the head stays well
  // formed at 65 bytes.
  longer.insert(longer.size() - 4, "a");
  expectParse(longer, fails(PinnedHTTPError::headerTooLarge), small);
  // A head that never ends fails once it passes the limit, not before.
  Parser endless(small);
  // The text before the filler is 20 bytes, so this feeds exactly 64 without a blank line. The
  // next byte is the 65th.
  EXPECT_EQ(endless.feed("HTTP/1.1 200 OK\r\nX: " + std::string(64 - 20, 'a')), Parser::Progress(Parser::NeedMore{}));
  EXPECT_EQ(endless.feed("a"), fails(PinnedHTTPError::headerTooLarge));

  // A 204 ends at the blank line, so these wires need no length or body and differ only in their
  // number of header lines.
  auto withLines = [](int count) {
    std::string wire = "HTTP/1.1 204 No Content\r\n";
    for (int i = 0; i < count; ++i) wire += "H" + std::to_string(i) + ": v\r\n";
    return wire + "\r\n";
  };
  EXPECT_TRUE(parse(withLines(100), Feed::whole).has_value());
  EXPECT_TRUE(parse(withLines(100), Feed::byteByByte).has_value());
  // Too many lines gives the same error as too many bytes. The 101st line adds only 9 bytes to a
  // head of 817.
  expectParse(withLines(101), fails(PinnedHTTPError::headerTooLarge));
}

TEST(HTTP1ResponseParser, ResponsesWithoutABodyEndAtTheBlankLine) {
  // Only 7 bytes follow although 10 are announced. If the parser waited for them, finish() would
  // report a truncated response.
  expectParse("HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\nignored",
              ok("", {{"Content-Length", "10"}}, 204, "No Content"));
  // The status outranks the chunked header too: no chunk follows, and none is expected.
  expectParse("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n",
              ok("", {{"Transfer-Encoding", "chunked"}}, 304, "Not Modified"));
  // With `head` set, the length describes a body that the peer does not send.
  expectParse("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", ok("", {{"Content-Length", "1000"}}), Limits::standard,
              /*head=*/true);
}

TEST(HTTP1ResponseParser, ContentLengthValues) {
  const std::string hello = "hello";
  struct Case {
    std::vector<std::string> values;
    bool accepted;
  } cases[] = {
      {{"5"}, true},     {{"5, 5"}, true},    {{"5,5"}, true},  {{"5", "5"}, true}, {{"005"}, true},
      {{"5, 6"}, false}, {{"5", "6"}, false}, {{"+5"}, false},  {{"-5"}, false},    {{" "}, false},
      {{"5,"}, false},   {{",5"}, false},     {{"5 5"}, false}, {{"0x5"}, false},   {{"1234567890123456789"}, false},
  };
  // Repeated lengths pass when all of them agree, in one header or in several. Signs, empty list
  // items, inner spaces, hex and 19 digits are refused. The body is 5 bytes each time, so "005"
  // must mean five.
  for (const auto& c : cases) {
    std::string wire = "HTTP/1.1 200 OK\r\n";
    std::vector<HTTP1Header> headers;
    for (const auto& v : c.values) {
      wire += "Content-Length: " + v + "\r\n";
      // The expected headers hold the text as sent, so "5, 5" is not reduced to "5". Only the
      // outer space is trimmed.
      headers.push_back({"Content-Length", std::string(v == " " ? "" : v)});
    }
    wire += "\r\n" + hello;
    // Result(...) is spelled out because the two branches of the conditional need a common type.
    expectParse(wire, c.accepted ? Result(ok(hello, headers)) : fails(PinnedHTTPError::malformedResponse));
  }
  // 18 digits are allowed; such a body simply never completes here.
  expectParse("HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678\r\n\r\nab",
              fails(PinnedHTTPError::truncatedResponse));
  // Bytes after a complete body are not read.
  expectParse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", ok("ab", {{"Content-Length", "2"}}));
}

TEST(HTTP1ResponseParser, TransferEncodingMustBeExactlyChunked) {
  const std::string body = "3\r\nabc\r\n0\r\n\r\n";
  // Case does not matter and empty list items are skipped, so ", chunked" still names one coding.
  for (std::string value : {"chunked", "Chunked", "CHUNKED", "chunked,", ", chunked", " chunked , "}) {
    // Mirrors the trimming of header values: " chunked , " is reported as "chunked ,".
    std::string trimmed = value;
    while (trimmed.back() == ' ') trimmed.pop_back();
    while (trimmed.front() == ' ') trimmed.erase(0, 1);
    expectParse("HTTP/1.1 200 OK\r\nTransfer-Encoding: " + value + "\r\n\r\n" + body,
                ok("abc", {{"Transfer-Encoding", trimmed}}));
  }
  // The body is valid chunked data, so the refusal comes from the headers alone. Chunked together
  // with a Content-Length is refused in either order, since the two could disagree on where the
  // body ends.
  for (std::string headers : {"Transfer-Encoding: gzip, chunked\r\n", "Transfer-Encoding: chunked, chunked\r\n",
                              "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
                              "Transfer-Encoding: identity\r\n", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
                              "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "Transfer-Encoding:\r\n"}) {
    expectParse("HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body, fails(PinnedHTTPError::malformedResponse));
  }
}

TEST(HTTP1ResponseParser, ChunkSizeLines) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<HTTP1Header> te{{"Transfer-Encoding", "chunked"}};
  // Sizes are hex in either case, with up to 15 digits counting leading zeros. Blanks may stand
  // before the semicolon of an extension, and the last chunk may be written "000" or carry an
  // extension.
  for (std::string chunks :
       {"a\r\n0123456789\r\n0\r\n\r\n", "A\r\n0123456789\r\n0\r\n\r\n", "00000000000000a\r\n0123456789\r\n000\r\n\r\n",
        "a \t;name=value;x\r\n0123456789\r\n0;last\r\n\r\n", "4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n"}) {
    expectParse(head + chunks, ok("0123456789", te));
  }
  // Sixteen digits are too many even when the value is 1. After the data exactly CR LF must
  // follow: a lone LF, an extra byte or a second CR is refused.
  for (std::string chunks :
       {" a\r\n0123456789\r\n0\r\n\r\n", "\r\n", ";ext\r\n", "g\r\n", "-1\r\n", "0000000000000001\r\nx\r\n0\r\n\r\n",
        "3\r\nabc\n0\r\n\r\n", "3\r\nabcX\r\n0\r\n\r\n", "3\r\nabc\r\r\n0\r\n\r\n"}) {
    expectParse(head + chunks, fails(PinnedHTTPError::badChunk));
  }
  // A size line may be 1,024 bytes long (extensions included), not more.
  const std::string fits = "1;" + std::string(1024 - 2, 'e');
  // The CR LF is not part of the 1,024 bytes; adding one "e" to the extension tips it over.
  expectParse(head + fits + "\r\nx\r\n0\r\n\r\n", ok("x", te));
  expectParse(head + fits + "e\r\nx\r\n0\r\n\r\n", fails(PinnedHTTPError::badChunk));
  // No line end ever comes, yet the error is badChunk and not a truncated response: the limit
  // applies while the line is still arriving.
  expectParse(head + std::string(2000, 'e'), fails(PinnedHTTPError::badChunk));
}

TEST(HTTP1ResponseParser, TrailersAreSkippedWithinTheHeadLimit) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n";
  // Trailers do not show up among the headers, and bytes after their blank line are left alone.
  expectParse(head + "X-Checksum: 1\r\nAnother: 2\r\n\r\nignored", ok("abc", {{"Transfer-Encoding", "chunked"}}));
  const Limits small{80, 100, 100};
  // Each trailer line counts with its CR LF: 2 lines of 40 bytes fit 80, a third byte more does not.
  const std::string line = std::string(38, 't') + "\r\n";
  // The head itself takes 47 bytes, so trailers are counted from zero and not added to it. The
  // closing blank line is not counted either. These lines have no colon, so their form is not
  // checked.
  expectParse(head + line + line + "\r\n", ok("abc", {{"Transfer-Encoding", "chunked"}}), small);
  expectParse(head + line + line + "x\r\n\r\n", fails(PinnedHTTPError::headerTooLarge), small);
  expectParse(head + std::string(81, 't') + "\r\n\r\n", fails(PinnedHTTPError::headerTooLarge), small);
  // Fails without a line end, so an endless trailer line cannot grow past the limit.
  expectParse(head + std::string(200, 't'), fails(PinnedHTTPError::headerTooLarge), small);
}

TEST(HTTP1ResponseParser, BodyLimit) {
  const Limits ten{32'768, 100, 10};
  const std::string twenty = "abcdefghijklmnopqrst";
  // Keeps the first 10 of 20 bytes and sets the flag. Reaching the body limit is a success, unlike
  // an oversized head.
  expectParse("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n" + twenty,
              ok("abcdefghij", {{"Content-Length", "20"}}, 200, "OK", true), ten);
  // A body of exactly the limit is complete, and the ten bytes behind it are not part of it, so
  // the flag stays off.
  expectParse("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + twenty, ok("abcdefghij", {{"Content-Length", "10"}}),
              ten);
  expectParse("HTTP/1.1 200 OK\r\n\r\nabcdefghij", ok("abcdefghij", {}), ten);
  expectParse("HTTP/1.1 200 OK\r\n\r\nabcdefghijk", ok("abcdefghij", {}, 200, "OK", true), ten);
  const std::vector<HTTP1Header> te{{"Transfer-Encoding", "chunked"}};
  expectParse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n4\r\nghij\r\n0\r\n\r\n",
              ok("abcdefghij", te), ten);
  // 6 + 6 = 12 bytes: the first chunk fits whole and 4 bytes of the second are kept.
  expectParse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\nghijkl\r\n0\r\n\r\n",
              ok("abcdefghij", te, 200, "OK", true), ten);
  // The size line "1" is enough to know that the body goes on past the limit; its data byte never
  // has to arrive.
  expectParse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabcdefghij\r\n1\r\n",
              ok("abcdefghij", te, 200, "OK", true), ten);

  // A close-delimited body is cut as soon as the eleventh byte arrives; a Content-Length body as soon
  // as the limit is reached.
  Parser untilClose(ten);
  // Without a length, ten bytes may be the whole body, so the parser has to wait for one more byte
  // or for the close.
  EXPECT_EQ(untilClose.feed("HTTP/1.1 200 OK\r\n\r\nabcdefghij"), Parser::Progress(Parser::NeedMore{}));
  EXPECT_EQ(untilClose.feed("k"), Parser::Progress(Parser::Done{ok("abcdefghij", {}, 200, "OK", true)}));
  Parser fixed(ten);
  EXPECT_EQ(fixed.feed("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nabcdefghij"),
            Parser::Progress(Parser::Done{ok("abcdefghij", {{"Content-Length", "20"}}, 200, "OK", true)}));
}

TEST(HTTP1ResponseParser, FinishBeforeTheEnd) {
  // The peer closed too early, which is an error, not the `truncated` flag of a success.
  const Result truncated = fails(PinnedHTTPError::truncatedResponse);
  // The last wire already has its final chunk "0" and lacks only the blank line that ends the
  // trailers, which still counts as unfinished.
  for (std::string_view wire : {"", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel",
                                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
                                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"}) {
    expectParse(wire, truncated);
  }
  // With neither a length nor chunks, the close is the regular end of the body, even when the body
  // is empty.
  expectParse("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nso far", ok("so far", {{"Connection", "close"}}));
  expectParse("HTTP/1.0 200 OK\r\n\r\n", ok("", {}));
}

}  // namespace
}  // namespace quv
