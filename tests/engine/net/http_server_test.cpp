// The scripted test server itself: wire bytes, request recording, stalls, closes, resets and TLS.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/http_server.h"
#include "support/test_ca.h"

namespace quv::test {
namespace {

// A bare TCP client, so the server's bytes are seen exactly as sent.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only EXPECT fits here, because the ASSERT macros return from the function and cannot be used
    // in a constructor. If the connection fails, the test is marked as failed but carries on with
    // an unconnected socket.
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~RawClient() { close(); }
  // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error return.
  // Without it SIGPIPE would end the whole test process. One call must take all the bytes, which
  // holds for the short requests sent here.
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (long)bytes.size()); }
  // Reads whatever arrives within `wait`; stops early at end of stream.
  std::string readFor(std::chrono::milliseconds wait) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // The time left is worked out again on each turn, so a server that sends many small pieces
      // cannot stretch the total wait beyond `wait`.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A rest of under one millisecond is cut to 0 and ends the loop. A negative value must not
      // reach poll, which would then wait without limit.
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // A time-out leaves `eof_` unset, so callers can tell a quiet connection from an ended one.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      long n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        // recv gives 0 when the peer closed in order and -1 when the connection broke, such as
        // ECONNRESET after a reset. Both set `eof_`; `lastError_` tells them apart, with 0 for the
        // orderly close.
        lastError_ = n < 0 ? errno : 0;
        eof_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string readToEnd() { return readFor(5s); }
  // Reads until the text holds `needle` (or 5 s pass).
  std::string readUntil(std::string_view needle) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The search covers all the text gathered so far, so a needle split between two 50 ms slices
    // is still found. The result may run on past the needle, since a slice is added whole.
    while (out.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline && !eof_) {
      out += readFor(50ms);
    }
    return out;
  }
  bool eof() const { return eof_; }
  int lastError() const { return lastError_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Clearing the descriptor makes a second call harmless: a test may close early and the
    // destructor then does nothing, instead of closing a number the process has since reused.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool eof_ = false;
  int lastError_ = 0;
};

TEST(HTTPServer, RecordsRequestsWithOriginalHeaderCaseAndDecodedChunkedBodies) {
  HTTPServer server;
  server.respond(Response::text(201, "made"));
  server.respond(Response::text(200, "second"));
  RawClient client(server.port());
  // The body comes in two chunks, 3 bytes "abc" and 2 bytes "de", the second with a chunk
  // extension. After the zero chunk follows a trailer field. Both must be consumed without
  // entering the body, or the next request on this connection would be read from the wrong place.
  client.send("POST /v1/messages?x=1 HTTP/1.1\r\nHost: here\r\nX-Api-Key: k\r\nTransfer-Encoding: chunked\r\n\r\n"
              "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer-Field: t\r\n\r\n");
  client.send("GET /two HTTP/1.1\r\nHost: here\r\nContent-Length: 4\r\n\r\nbody");
  ASSERT_TRUE(server.waitForRequests(2));
  auto requests = server.requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/messages?x=1");
  EXPECT_EQ(requests[0].headers[1], (std::pair<std::string, std::string>{"X-Api-Key", "k"}));
  EXPECT_EQ(requests[0].header("x-api-key"), "k");
  EXPECT_TRUE(requests[0].chunked);
  EXPECT_EQ(requests[0].body, "abcde");
  EXPECT_EQ(requests[1].body, "body");
  EXPECT_EQ(requests[1].connection, requests[0].connection);  // kept alive
  // Both answers arrive on one connection in the order they were queued. "second" is the very end
  // of the expected bytes, so stopping there still allows a comparison of the whole text.
  EXPECT_EQ(client.readUntil("second"),
            "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nmade"
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nsecond");
}

TEST(HTTPServer, WritesEachFramingByteForByte) {
  struct Case {
    Framing framing;
    std::string expected;
  };
  const Case cases[] = {
      {Framing::contentLength, "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Length: 7\r\n\r\nab\ncdcd"},
      {Framing::chunked,
       "HTTP/1.1 200 OK\r\nA: 1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab\n\r\n2\r\ncd\r\n2\r\ncd\r\n0\r\n\r\n"},
      {Framing::close, "HTTP/1.1 200 OK\r\nA: 1\r\nConnection: close\r\n\r\nab\ncdcd"},
      {Framing::asGiven, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nab\ncdcd"},
      {Framing::rawBytes, "ab\ncdcd"},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    // The body is 3 + 0 + 2 × 2 = 7 bytes. With chunked framing the empty piece must write
    // nothing, since a chunk of size 0 would end the body, and each repeat becomes a chunk of its
    // own.
    server.respond(Response{200, {{"A", "1"}}, {Piece{"ab\n"}, Piece{""}, Repeat{"cd", 2}}, c.framing});
    RawClient client(server.port());
    // Asking for the close makes the server end the connection after the answer, also for framings
    // that would allow another request. readToEnd then stops at the end of the stream instead of
    // waiting its full 5 s.
    client.send("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.readToEnd(), c.expected) << static_cast<int>(c.framing);
    EXPECT_TRUE(client.eof());
  }
}

TEST(HTTPServer, SequenceThenHandlerThenNotFound) {
  HTTPServer server;
  server.respond(Response::text(200, "queued"));
  RawClient a(server.port());
  a.send("GET /a HTTP/1.1\r\n\r\n");
  EXPECT_NE(a.readUntil("queued").find("200 OK"), std::string::npos);
  a.send("GET /b HTTP/1.1\r\n\r\n");
  EXPECT_NE(a.readUntil("no scripted response\n").find("404 Not Found"), std::string::npos);
  // The handler is set after the queue has run dry, and the same connection then gets its answers
  // from it.
  server.setHandler([](const RecordedRequest& r) { return Response::text(200, "echo " + r.target); });
  a.send("GET /c HTTP/1.1\r\n\r\n");
  EXPECT_NE(a.readUntil("echo /c").find("200 OK"), std::string::npos);
}

TEST(HTTPServer, StallHoldsTheBodyUntilReleased) {
  HTTPServer server;
  server.respond(Response{200, {}, {Piece{"first"}, Stall{"s"}, Piece{"second"}}, Framing::close});
  RawClient client(server.port());
  client.send("GET / HTTP/1.1\r\n\r\n");
  std::string got = client.readUntil("first");
  EXPECT_TRUE(got.ends_with("first")) << got;
  EXPECT_FALSE(client.eof());
  server.release("s");
  // "first" was already taken from the socket above, so only the part held back by the stall is
  // left to read.
  EXPECT_EQ(client.readToEnd(), "second");
}

TEST(HTTPServer, SeesTheClientCloseDuringAStallOrADelay) {
  for (Step hold : {Step{Stall{}}, Step{Delay{10s}}}) {
    HTTPServer server;
    server.respond(Response{200, {}, {Piece{"x"}, hold, Piece{"y"}}, Framing::close});
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    // The request has to be recorded before connection 0 is asked about, and the answer is then
    // held open by the stall or the delay.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(server.clientClosed(0));
    client.close();
    EXPECT_TRUE(server.waitForClientClose(0));
  }
}

TEST(HTTPServer, ResetsAndClosesMidBody) {
  HTTPServer server;
  // Answers are used in the order they are queued: the first connection gets the reset, the second
  // the close.
  server.respond(Response{200, {}, {Piece{"partial"}, Reset{}}});
  server.respond(Response{200, {}, {Piece{"partial"}, Close{}}, Framing::chunked});
  {
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    client.readToEnd();
    EXPECT_EQ(client.lastError(), ECONNRESET);
  }
  RawClient client(server.port());
  client.send("GET / HTTP/1.1\r\n\r\n");
  std::string got = client.readToEnd();
  // 7 is the length of "partial". The text ends after that chunk, without the "0" chunk that would
  // mark a complete body, while the socket itself closes in order.
  EXPECT_TRUE(got.ends_with("7\r\npartial\r\n")) << got;  // no last chunk
  EXPECT_TRUE(client.eof());
  EXPECT_EQ(client.lastError(), 0);
}

// libcurl may hand over a body in several calls, so the data is appended. Returning any other
// number than size * count would make libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST(HTTPServer, ServesTLSWithATestCertificateAuthority) {
  TestCA ca;
  // curl checks the certificate against the host in the URL, so the server's identity has to cover
  // both the address and the name.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    HTTPServer server(ServerOptions{.tls = ca.serverIdentity()});
    server.respond(Response::sse({"data: a\n\n", "data: b\n\n"}, 20ms));
    std::string body;
    CURL* curl = curl_easy_init();
    std::string url = "https://" + host + ":" + std::to_string(server.port()) + "/stream";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.caCertificate().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK) << host;
    curl_easy_cleanup(curl);
    EXPECT_EQ(body, "data: a\n\ndata: b\n\n");
    EXPECT_EQ(server.requests().at(0).target, "/stream");
  }
}

TEST(HTTPServer, ListensOnIPv6Loopback) {
  // Declared outside the try block so that the server outlives it; a machine without IPv6 makes
  // the constructor throw, and the test is skipped rather than failed.
  std::unique_ptr<HTTPServer> server;
  try {
    server = std::make_unique<HTTPServer>(ServerOptions{.host = "::1"});
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  EXPECT_EQ(server->url("/x"), "http://[::1]:" + std::to_string(server->port()) + "/x");
  server->respond(Response::text(200, "six"));
  std::string body;
  CURL* curl = curl_easy_init();
  std::string url = server->url("/x");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(body, "six");
}

}  // namespace
}  // namespace quv::test
