/*
 * Feeds raw bytes to the HTTP request reader in chosen pieces and compares the response writer's
 * output as exact strings, without a socket. Segments plays the peer, so each test decides where
 * the stream is split. Most tests read one request from an empty buffer through readAll; the test
 * with two requests keeps buffer and source between calls, because bytes read past the first body
 * wait in that buffer.
 */
#include "engine/agentcli/bridge_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quv {
namespace {

using bridge_http::Request;

// Hands out the given segments one receive at a time (at most what the receive asks for), then the end.
struct Segments {
  std::deque<std::string> pending;
  int receives = 0;
  std::size_t taken = 0;  // of the front segment
  // The returned function points at this object, which must outlive it. Functions taken from the
  // same source share its position, so a later one goes on where the earlier stopped.
  bridge_http::Receive receive() {
    return [this](char* into, std::size_t size) -> ssize_t {
      ++receives;
      // 0 is how a socket receive reports that the peer has closed. An empty segment would look
      // the same, so the tests use none.
      if (pending.empty()) return 0;
      const std::string& front = pending.front();
      // A segment larger than the receive asks for is spread over several receives; taken marks
      // where the next one starts.
      const std::size_t n = std::min(size, front.size() - taken);
      std::memcpy(into, front.data() + taken, n);
      taken += n;
      if (taken == front.size()) {
        pending.pop_front();
        taken = 0;
      }
      return static_cast<ssize_t>(n);
    };
  }
};

std::optional<Request> readAll(std::vector<std::string> segments) {
  Segments source{{segments.begin(), segments.end()}};
  std::string buffer;
  return bridge_http::readRequest(buffer, source.receive());
}

TEST(BridgeHTTP, ReadsMethodPathHeadersAndBody) {
  auto request = readAll({"POST /mcp HTTP/1.1\r\nAuthorization:   Bearer x \t\r\nX-Mixed-CASE: v\r\nno colon here\r\n"
                          "Dup: 1\r\nDup: 2\r\nAuthorization :y\r\nContent-Length: 4\r\n\r\n",
                          "bo", "dy"});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->path, "/mcp");
  EXPECT_EQ(request->body, "body");
  EXPECT_EQ(request->headers.at("authorization"), "Bearer x");
  EXPECT_EQ(request->headers.at("authorization "), "y");  // a space before the colon stays in the name
  EXPECT_EQ(request->headers.at("x-mixed-case"), "v");
  EXPECT_EQ(request->headers.at("dup"), "2");
  // The five are authorization, "authorization " with its space, x-mixed-case, dup and
  // content-length. The line without a colon is skipped and the second Dup replaces the first.
  EXPECT_EQ(request->headers.size(), 5u);

  // The method keeps its case, two spaces separate like one, and the version may be absent.
  auto lower = readAll({"post  /x\r\n\r\n"});
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->method, "post");
  EXPECT_EQ(lower->path, "/x");
}

TEST(BridgeHTTP, RefusesWhatCannotBeARequest) {
  const std::vector<std::vector<std::string>> refused{
      {"POST\r\n\r\n"},                                          // one word
      {"\r\n\r\n"},                                              // no request line
      {"POST /mcp HTTP/1.1\nContent-Length: 0\n\n"},             // lines ended with LF alone never end the head
      {"POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc"},    // body cut short
      {"POST /mcp HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},      // negative
      {"POST /mcp HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n"},  // one past 64 MiB
      {"POST /mcp HTTP/1.1\r\nContent-Le"},                      // peer closed in the head
  };
  for (const auto& segments : refused) EXPECT_FALSE(readAll(segments)) << segments.front();
}

TEST(BridgeHTTP, ContentLengthsThatAreNotNumbersGiveAnEmptyBody) {
  // The twenty nines overflow 64 bits and count as no number, unlike 67108865 above, which is a
  // valid number over the limit and refuses the request.
  for (const char* value : {"abc", "", "+", "+-3", "1x", "99999999999999999999", "0"}) {
    auto request = readAll({std::string("POST / HTTP/1.1\r\nContent-Length: ") + value + "\r\n\r\nrest"});
    ASSERT_TRUE(request) << value;
    EXPECT_EQ(request->body, "") << value;
  }
  // Chunked bodies are not decoded: without a Content-Length the body is empty.
  auto chunked = readAll({"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"});
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body, "");
  auto plus = readAll({"POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc"});
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->body, "abc");
}

TEST(BridgeHTTP, TheHeadLimitAndTheLargestBody) {
  // 65,535 bytes buffered without the blank line may still receive more; one byte more may not.
  std::string head = "POST / HTTP/1.1\r\nX: ";
  // The request line and "X: " count towards the 65,535. The first case ends up with 65,539 bytes
  // and still passes, so the limit applies to what is buffered before another receive, not to the
  // finished head.
  head.append(65535 - head.size(), 'a');
  EXPECT_TRUE(readAll({head, "\r\n\r\n"}));
  EXPECT_FALSE(readAll({head + "a", "\r\n\r\n"}));

  const std::size_t largest = std::size_t{1} << 26;
  auto request = readAll({"POST / HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n", std::string(largest, 'b')});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body.size(), largest);
}

TEST(BridgeHTTP, RequestsThatArriveTogetherAreReadOneByOne) {
  // The length of 2 ends the first body after "xy", and the next request starts at the very next
  // byte.
  Segments source{{"POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nxyPOST /b HTTP/1.1\r\n\r\n"}};
  std::string buffer;
  auto first = bridge_http::readRequest(buffer, source.receive());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, "/a");
  EXPECT_EQ(first->body, "xy");
  const int receives = source.receives;
  auto second = bridge_http::readRequest(buffer, source.receive());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path, "/b");
  EXPECT_EQ(source.receives, receives);  // served from the buffer
  // Buffer and source are both used up, so there is no third request.
  EXPECT_FALSE(bridge_http::readRequest(buffer, source.receive()));
}

TEST(BridgeHTTP, ResponsesAreWrittenByteForByte) {
  EXPECT_EQ(bridge_http::response(401, ""), "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(bridge_http::response(405, "", {{"Allow", "POST"}}),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\n\r\n");
  // Content-Type appears only with a body, while Content-Length is written even when it is 0, so
  // that a client on an open connection knows where the response ends.
  EXPECT_EQ(bridge_http::response(200, "{}"),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}");
  EXPECT_EQ(bridge_http::response(202, ""), "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(bridge_http::response(400, "x"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 1\r\nContent-Type: application/json\r\n\r\nx");
  EXPECT_EQ(bridge_http::response(500, ""), "HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace quv
