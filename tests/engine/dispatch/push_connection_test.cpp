// The push connection: lines cut at LF only, over one transfer of the shared session against the scripted
// server, with its head limit on a test clock, no redirects and a close that the server sees.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/dispatch/push_connection.h"
#include "engine/base/text.h"
#include "engine/dispatch/push_lines.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::BodyFeed;
using test::Feed;
using test::Framing;
using test::HTTPServer;
using test::Piece;
using test::Repeat;
using test::Response;

std::vector<std::string> cut(const std::vector<std::string>& pieces) {
  PushLineCutter cutter;
  LineBatch batch;
  for (const std::string& piece : pieces) cutter.feed(piece, batch);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
  return lines;
}

// The same body fed whole, a byte at a time and in pieces of 1000 bytes gives the same lines.
std::vector<std::vector<std::string>> splittings(const std::string& body) {
  std::vector<std::vector<std::string>> out{{body}};
  for (std::size_t size : {std::size_t{1}, std::size_t{1000}}) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body.size(); at += size) pieces.push_back(body.substr(at, size));
    out.push_back(std::move(pieces));
  }
  return out;
}

TEST(PushLineCutter, CutsAtLineFeedsOnly) {
  const std::string longLine(100'000, 'x');
  const std::string atLimit(PushLineCutter::maxLine, 'y');
  const struct {
    std::string body;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb\n\r\n", {"a\rb", ""}},                        // a CR inside a line stays; a lone CR LF is empty
      {"a\r\r\n", {"a\r"}},                                // only one CR goes
      {"line\xe2\x80\xa8same\x0bsame\n", {"line\xe2\x80\xa8same\x0bsame"}},  // no other line ends
      {"bad \xff\xfe end\n\xc3\n", {"bad \xef\xbf\xbd\xef\xbf\xbd end", "\xef\xbf\xbd"}},
      {std::string(130, 'a') + "\xff\n", {std::string(130, 'a') + "\xef\xbf\xbd"}},  // past the first blocks
      {"done\nunterminated", {"done"}},
      {std::string(70'000, 'z'), {}},
      {std::string(70'000, 'z') + "tail\nnext\n", {"next"}},  // the whole over-long line goes, tail included
      {longLine + "\ndata: x\n", {"data: x"}},
      {atLimit + "\r\n" + "ok\n", {atLimit, "ok"}},
      {std::string(35'000, 'p') + "\n" + std::string(34'999, 'q') + "\n", {std::string(35'000, 'p'), std::string(34'999, 'q')}},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : splittings(c.body)) {
      const auto lines = cut(pieces);
      EXPECT_EQ(lines, c.lines) << "body of " << c.body.size() << " bytes in " << pieces.size() << " pieces: "
                                << c.body.substr(0, 40);
    }
  }
}

// Lines of every length from 0 to 140 bytes, some ending in CR LF, fall on every position of the cutter's
// 64-byte blocks and of its 16-byte copies; each comes back whole.
TEST(PushLineCutter, LinesOfEveryLengthAroundTheBlocks) {
  std::string body;
  std::vector<std::string> expected;
  for (std::size_t length = 0; length <= 140; ++length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + (length + i) % 26);
    body += line + (length % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(std::move(line));
  }
  for (std::size_t offset = 0; offset < 64; offset += 7) {
    for (const auto& pieces : splittings(std::string(offset, 'o') + "\n" + body)) {
      auto lines = cut(pieces);
      ASSERT_FALSE(lines.empty());
      lines.erase(lines.begin());
      EXPECT_EQ(lines, expected) << "offset " << offset << ", " << pieces.size() << " pieces";
    }
  }
}

// The lines of a whole body the plain way: every line that a line feed ends, less one CR before it, none
// longer than the limit, each repaired where it is not UTF-8.
std::vector<std::string> plainLines(const std::string& body) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, lf; (lf = body.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = body.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > PushLineCutter::maxLine) continue;
    lines.push_back(text::isValidUTF8(line) ? line : text::repairUTF8(line));
  }
  return lines;
}

// Random bodies cut in random pieces give the plain lines: short lines, CRs and line feeds next to the ends
// of pieces and of the cutter's 64-byte blocks, 2 KiB windows and copies of 32 bytes that run past a line,
// bytes that are not ASCII, and lines around the limit inside one piece and across several.
TEST(PushLineCutter, RandomBodiesInRandomPiecesGiveThePlainLines) {
  std::mt19937 random(47);
  const std::string alphabet[] = {"a", "b", "\n", "\n", "\r", "\r\n", " ", "\xc3\xa9", "\xff", "\xe2\x82"};
  for (int round = 0; round < 60; ++round) {
    std::string body;
    const std::size_t size = round % 10 == 9 ? 300'000 : 1 + random() % 20'000;
    while (body.size() < size) {
      const unsigned pick = random() % 100;
      if (pick < 2) {  // a line at the limit, one byte either side of it, with or without a CR
        const std::size_t length = PushLineCutter::maxLine - 1 + random() % 3;
        body += std::string(length, 'L') + (random() % 2 ? "\r\n" : "\n");
      } else if (pick < 40) {
        body += std::string(random() % 100, 'x') + "\n";
      } else {
        body += alphabet[random() % std::size(alphabet)];
      }
    }
    const auto expected = plainLines(body);
    for (int cutting = 0; cutting < 4; ++cutting) {
      const std::size_t most = cutting == 0 ? 100 : cutting == 1 ? 5'000 : cutting == 2 ? 70'000 : body.size() + 1;
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < body.size();) {
        const std::size_t length = 1 + random() % most;
        pieces.push_back(body.substr(at, length));
        at += length;
      }
      ASSERT_EQ(cut(pieces), expected) << "round " << round << ", pieces of up to " << most << " bytes";
    }
  }
}

TEST(PushEventReader, JoinsDataLinesAndDispatchesOnEmptyLines) {
  PushEventReader reader;
  std::vector<std::pair<std::string, std::string>> events;
  for (std::string_view line : {" ignored", "event:  message.created \t", "data: first", "data:second", ": comment",
                                "id: 7", "retry: 10", "", "", "data:", "data: x", ""}) {
    if (auto event = reader.line(line)) events.emplace_back(event->name, event->data);
  }
  const std::vector<std::pair<std::string, std::string>> expected{
      {"message.created", "first\nsecond"}, {"", ""}, {"", "x"}};
  EXPECT_EQ(events, expected);
}

// Names and data of every length from empty to past the strings' inline room, and data that grows over
// several lines, come back whole; each event starts from nothing.
TEST(PushEventReader, FieldsOfEveryLengthComeBackWhole) {
  PushEventReader reader;
  for (std::size_t length = 0; length <= 70; ++length) {
    std::string value;
    for (std::size_t i = 0; i < length; ++i) value += static_cast<char>('a' + (length + i) % 26);
    std::optional<PushEvent> event;
    for (const std::string& line : {"event: " + value, "data: " + value, "data:" + value, std::string()}) {
      event = reader.line(line);
    }
    ASSERT_TRUE(event) << length;
    EXPECT_EQ(event->name, value) << length;
    // An empty first data line leaves nothing to join the second to.
    EXPECT_EQ(event->data, length == 0 ? "" : value + "\n" + value) << length;
  }
}

// The reader against a plain one on random lines: each event comes back as the plain reader gathers it,
// whatever the events before it left in the reader's room.
TEST(PushEventReader, RandomLinesGiveThePlainEvents) {
  std::mt19937 random(47);
  const std::string lines[] = {"data: short", "data:", "data: ", "data:  two spaces", "event: message.created",
                               "event:x", "event: ", "event: a much longer name than the room had before it",
                               ": comment", "id: 1", "data: " + std::string(200, 'd'), "datum: no", ""};
  PushEventReader reader;
  std::string name, data;
  for (int i = 0; i < 20'000; ++i) {
    const std::string& line = lines[random() % std::size(lines)];
    const auto event = reader.line(line);
    if (line.empty()) {
      ASSERT_TRUE(event) << i;
      EXPECT_EQ(event->name, name) << i;
      EXPECT_EQ(event->data, data) << i;
      name.clear();
      data.clear();
      continue;
    }
    ASSERT_FALSE(event) << i;
    if (line.starts_with("data:")) {
      std::string value = line.substr(5);
      if (value.starts_with(' ')) value.erase(0, 1);
      if (!data.empty()) data += '\n';  // an empty first data line leaves nothing to join to
      data += value;
    } else if (line.starts_with("event:")) {
      name = std::string(text::trim(line.substr(6), text::TrimSet::whitespacesAndNewlines));
    }
  }
}

// Names trimmed of white space at both ends: the one space of the common form, ASCII blanks and Unicode's.
TEST(PushEventReader, EventNamesAreTrimmed) {
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {"event: message.created", "message.created"},
      {"event:message.created", "message.created"},
      {"event: x", "x"},
      {"event:  x", "x"},
      {"event: x ", "x"},
      {"event:\tx\t", "x"},
      {"event:", ""},
      {"event: ", ""},
      {"event: \xc2\xa0x\xc2\xa0", "x"},          // no-break spaces
      {"event: \xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // letters that are not ASCII stay
      {"event: \x7f", "\x7f"},
  };
  for (const auto& c : cases) {
    PushEventReader reader;
    reader.line(c.line);
    const auto event = reader.line("");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, c.name) << c.line;
  }
}

// Every line until the stream ends.
std::vector<std::string> drain(PushConnection& connection) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = connection.lines.pop();
    if (!line) return lines;
    lines.emplace_back(*line.value);
  }
}

HTTPRequest get(const HTTPServer& server, std::string path = "/v1/push") {
  HTTPRequest request;
  request.url = server.url(path);
  request.timeout = std::chrono::seconds(3600);
  return request;
}

TEST(PushConnection, GivesTheHeadAndTheLinesAsTheyArrive) {
  HTTPServer server;
  server.respond(Response{200,
                          {{"Content-Type", "text/event-stream"}, {"Retry-After", "7"}},
                          {Piece{"a\r"}, Piece{"\nb\n"}, Piece{"bad \xff"}, Piece{"\n\n"}, Repeat{std::string(1000, 'x'), 100},
                           Piece{"\ndata: x\n"}, Piece{"no end"}},
                          Framing::chunked});
  ManualClock clock(ManualClock::Sleeps::wait);
  auto connection = push_connection::open(get(server), {}, clock);
  ASSERT_TRUE(connection) << connection.error().describe();
  EXPECT_EQ(connection->status, 200);
  EXPECT_EQ(connection->contentType, "text/event-stream");
  EXPECT_EQ(connection->retryAfter, "7");
  EXPECT_EQ(drain(*connection), (std::vector<std::string>{"a", "b", "bad \xef\xbf\xbd", "", "data: x"}));
}

TEST(PushConnection, ARedirectIsTheHeadAndAbsentFieldsReadEmpty) {
  HTTPServer server;
  server.respond(Response{302, {{"Location", "/elsewhere"}}, {Piece{"moved\n"}}});
  server.respond(Response::sse({"data: followed\n\n"}));
  ManualClock clock(ManualClock::Sleeps::wait);
  auto connection = push_connection::open(get(server), {}, clock);
  ASSERT_TRUE(connection) << connection.error().describe();
  EXPECT_EQ(connection->status, 302);
  EXPECT_EQ(connection->contentType, "");
  EXPECT_EQ(connection->retryAfter, std::nullopt);
  EXPECT_EQ(drain(*connection), std::vector<std::string>{"moved"});
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(PushConnection, NoHeadWithinTheLimitCancelsOnTheClock) {
  HTTPServer server;
  server.respond(Response{200, {}, {test::Stall{"never"}}, Framing::rawBytes});
  ManualClock clock(ManualClock::Sleeps::wait);
  auto opening = std::async(std::launch::async, [&] { return push_connection::open(get(server), {}, clock); });
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_EQ(clock.sleeps().front(), push_connection::headLimit);
  clock.advance(push_connection::headLimit - 1ms);
  EXPECT_EQ(opening.wait_for(50ms), std::future_status::timeout);
  clock.advance(1ms);
  auto result = opening.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, TransportFailure::Kind::canceled);
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST(PushConnection, AStopWhileWaitingForTheHeadCancels) {
  HTTPServer server;
  server.respond(Response{200, {}, {test::Stall{"never"}}, Framing::rawBytes});
  ManualClock clock(ManualClock::Sleeps::wait);
  std::stop_source stop;
  auto opening = std::async(std::launch::async, [&] { return push_connection::open(get(server), stop.get_token(), clock); });
  ASSERT_TRUE(server.waitForRequests(1));
  stop.request_stop();
  auto result = opening.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, TransportFailure::Kind::canceled);
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST(PushConnection, CloseAndADroppedReaderEndTheTransfer) {
  HTTPServer server;
  ManualClock clock(ManualClock::Sleeps::wait);
  for (const bool dropReader : {false, true}) {
    SCOPED_TRACE(dropReader ? "dropped reader" : "close");
    auto feed = std::make_shared<BodyFeed>();
    server.respond(Response{200, {{"Content-Type", "text/event-stream"}}, {Feed{feed}}, Framing::chunked});
    const std::size_t index = server.requestCount();
    auto connection = push_connection::open(get(server), {}, clock);
    ASSERT_TRUE(connection) << connection.error().describe();
    feed->push("first\n");
    auto line = connection->lines.pop();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line.value, "first");
    if (dropReader) {
      connection->lines = LineStream();
    } else {
      connection->close();
      connection->close();  // again: nothing more happens
      EXPECT_EQ(connection->lines.pop().status, PopStatus::closed);
    }
    EXPECT_TRUE(server.waitForClientClose(index));
  }
}

}  // namespace
}  // namespace quv
