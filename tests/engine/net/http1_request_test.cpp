// The pinned client's request value: building it from a whole request and writing it byte for byte.
#include "engine/net/http1_request.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

// The smallest valid request, a GET for "/" without a body. The tests vary it one field at a time.
HTTP1Request get(std::string host, int port, bool tls, std::vector<HTTP1Header> headers = {}) {
  return HTTP1Request{"GET", std::move(host), port, tls, "/", std::move(headers), std::nullopt};
}

// The six are the request line, four headers and the empty line that ends the head.
TEST(HTTP1Request, PlainGetIsExactlySixLines) {
  EXPECT_EQ(get("example.com", 80, false).serialize(),
            "GET / HTTP/1.1\r\nHost: example.com\r\nUser-Agent: quv\r\nAccept-Encoding: identity\r\n"
            "Connection: close\r\n\r\n");
}

TEST(HTTP1Request, HostLineWritesThePortOnlyWhenItIsNotTheSchemesDefault) {
  // The default depends on the scheme, so 80 is written under TLS and 443 without it. An IPv6
  // address gets brackets, since its own colons could not be told from the one before the port.
  struct Case {
    std::string host;
    int port;
    bool tls;
    std::string expected;
  } cases[] = {
      {"example.com", 443, true, "example.com"},   {"example.com", 8443, true, "example.com:8443"},
      {"example.com", 80, true, "example.com:80"}, {"example.com", 443, false, "example.com:443"},
      {"2001:db8::1", 443, true, "[2001:db8::1]"}, {"2001:db8::1", 8080, false, "[2001:db8::1]:8080"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.host, c.port, c.tls).hostHeader(), c.expected) << c.host << c.port;
}

// Names are compared without regard to case. Host, Content-Length and Transfer-Encoding from the
// caller are dropped, as the client writes the framing itself. The last User-Agent wins and takes
// the place of the built-in one, and the other headers follow in their given order and spelling.
TEST(HTTP1Request, CallerHeadersDropReservedNamesAndReplaceTheUserAgent) {
  auto request = get("h.example", 80, false,
                     {{"content-LENGTH", "99"},
                      {"HOST", "evil.example"},
                      {"X-Trace", "a\tb"},
                      {"user-agent", "first"},
                      {"Transfer-Encoding", "chunked"},
                      {"USER-AGENT", "fetcher/1.0"},
                      {"accept", "text/html"}});
  EXPECT_EQ(request.serialize(),
            "GET / HTTP/1.1\r\nHost: h.example\r\nUser-Agent: fetcher/1.0\r\nAccept-Encoding: identity\r\n"
            "Connection: close\r\nX-Trace: a\tb\r\naccept: text/html\r\n\r\n");
}

TEST(HTTP1Request, ContentLengthOnlyForANonEmptyBody) {
  HTTP1Request post{"POST", "h.example", 80, false, "/submit?a=1", {}, std::string("abc")};
  EXPECT_EQ(post.serialize(),
            "POST /submit?a=1 HTTP/1.1\r\nHost: h.example\r\nUser-Agent: quv\r\nAccept-Encoding: identity\r\n"
            "Connection: close\r\nContent-Length: 3\r\n\r\nabc");
  // A body that is present but empty counts like none: no length is written for it.
  post.body = "";
  EXPECT_EQ(post.serialize()->find("Content-Length"), std::string::npos);
}

// Text from outside must not be able to end a line or a field early, which would let it add
// headers or a second request. One bad field refuses the whole request, and nothing is written in
// part.
TEST(HTTP1Request, UnsafeFieldsAreRefused) {
  auto base = get("h.example", 80, false);
  std::vector<std::pair<std::string, HTTP1Request>> cases;
  // Starts from a fresh copy of a valid request each time, so a refusal can only come from the one
  // field changed.
  auto with = [&](std::string what, auto change) {
    HTTP1Request r = base;
    change(r);
    cases.emplace_back(std::move(what), std::move(r));
  };
  with("value with CR LF", [](auto& r) { r.headers = {{"X-A", "1\r\nX-Injected: 2"}}; });
  with("value with LF", [](auto& r) { r.headers = {{"X-A", "1\n"}}; });
  // The length is given because the literal would otherwise end at its NUL, and the value would be
  // a harmless "1".
  with("value with NUL", [](auto& r) { r.headers = {{"X-A", std::string("1\0", 2)}}; });
  // This header would be dropped anyway, but its value is still checked: a reserved name does not
  // excuse a bad value.
  with("reserved name, bad value", [](auto& r) { r.headers = {{"Host", "a\r\nb"}}; });
  with("name with a space", [](auto& r) { r.headers = {{"X A", "1"}}; });
  with("name with a colon", [](auto& r) { r.headers = {{"X:A", "1"}}; });
  with("empty name", [](auto& r) { r.headers = {{"", "1"}}; });
  with("target without slash", [](auto& r) { r.target = "index.html"; });
  with("target with space", [](auto& r) { r.target = "/a b"; });
  with("target with LF", [](auto& r) { r.target = "/a\nb"; });
  with("empty target", [](auto& r) { r.target = ""; });
  with("method with space", [](auto& r) { r.method = "GET /x"; });
  with("empty method", [](auto& r) { r.method = ""; });
  with("empty host", [](auto& r) { r.host = ""; });
  with("host with space", [](auto& r) { r.host = "a b"; });
  with("host with CR", [](auto& r) { r.host = "a\rb"; });
  // Ports run from 1 to 65535; these two are the nearest values outside.
  with("port 0", [](auto& r) { r.port = 0; });
  with("port 65536", [](auto& r) { r.port = 65536; });
  for (const auto& [what, request] : cases) {
    EXPECT_EQ(request.serialize(), std::unexpected(PinnedHTTPError::invalidRequest)) << what;
  }
  auto bytes = base;
  bytes.headers = {{"X-Name", "J\xC3\xA9r\xC3\xB4me"}};
  EXPECT_TRUE(bytes.serialize().has_value()) << "bytes of 128 and above are safe text";
}

TEST(HTTP1Request, FromAWholeRequest) {
  HTTPRequest r;
  // The user information and the fragment do not reach the request, the escapes in path and query
  // stay as they are, and the host keeps its capitals. The empty method becomes GET and the port
  // follows from the scheme.
  r.url = "https://User:pw@Example.com/a%20b/c?x=1&y=%2F#frag";
  r.method = "";
  // Headers come out sorted by name without regard to case. Equal names keep their given order, so
  // X-Same with 2 stays before x-same with 4; a sort that is not stable could swap them.
  r.headers = {{"b", "1"}, {"X-Same", "2"}, {"Accept", "3"}, {"x-same", "4"}, {"B-C", "5"}};
  auto request = HTTP1Request::from(r);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(*request, (HTTP1Request{"GET",
                                    "Example.com",
                                    443,
                                    true,
                                    "/a%20b/c?x=1&y=%2F",
                                    {{"Accept", "3"}, {"b", "1"}, {"B-C", "5"}, {"X-Same", "2"}, {"x-same", "4"}},
                                    std::nullopt}));

  // A missing path becomes "/", and a bare "?" is kept. The host loses the brackets of an IPv6
  // address, which hostHeader puts back, and an empty port means the scheme's default. Bytes
  // outside ASCII are percent-encoded one by one.
  struct Case {
    std::string url;
    std::string host;
    int port;
    std::string target;
  } cases[] = {
      {"https://example.com", "example.com", 443, "/"},
      {"http://example.com?", "example.com", 80, "/?"},
      {"http://example.com/search?", "example.com", 80, "/search?"},
      {"HTTP://example.com:8080/", "example.com", 8080, "/"},
      {"http://[::1]:8443/x", "::1", 8443, "/x"},
      {"http://[2001:db8::1]/", "2001:db8::1", 80, "/"},
      {"http://example.com:/p", "example.com", 80, "/p"},
      {"http://example.com/caf\xC3\xA9?q=\xC3\xA9", "example.com", 80, "/caf%C3%A9?q=%C3%A9"},
  };
  for (const auto& c : cases) {
    HTTPRequest req;
    req.url = c.url;
    auto built = HTTP1Request::from(req);
    ASSERT_TRUE(built.has_value()) << c.url;
    EXPECT_EQ(built->host, c.host) << c.url;
    EXPECT_EQ(built->port, c.port) << c.url;
    EXPECT_EQ(built->target, c.target) << c.url;
  }

  HTTPRequest post;
  post.url = "http://h.example/p";
  post.method = "POST";
  post.body = "abc";
  EXPECT_EQ(HTTP1Request::from(post)->body, "abc");
  EXPECT_EQ(HTTP1Request::from(post)->method, "POST");
}

TEST(HTTP1Request, FromRefusesOtherSchemesAndURLsWithoutAHost) {
  // The scheme is judged first, so a text without one is an unsupported scheme and not an invalid
  // request. "https:example.com" passes that step and then fails because no host follows "//".
  struct Case {
    std::string url;
    PinnedHTTPError error;
  } cases[] = {
      {"ftp://example.com/", PinnedHTTPError::unsupportedScheme},
      {"file:///etc/passwd", PinnedHTTPError::unsupportedScheme},
      {"example.com/path", PinnedHTTPError::unsupportedScheme},
      {"", PinnedHTTPError::unsupportedScheme},
      {"https:example.com", PinnedHTTPError::invalidRequest},
      {"http:///path", PinnedHTTPError::invalidRequest},
      {"http://user@/path", PinnedHTTPError::invalidRequest},
      {"http://[::1/", PinnedHTTPError::invalidRequest},
      {"http://h.example:80a/", PinnedHTTPError::invalidRequest},
      {"http://h.example:-1/", PinnedHTTPError::invalidRequest},
      {"http://h.example:99999999999999999999/", PinnedHTTPError::invalidRequest},
  };
  // The last port in the table has twenty digits, more than a 64-bit integer holds; it must be
  // refused, not wrapped round to some usable number.
  for (const auto& c : cases) {
    HTTPRequest req;
    req.url = c.url;
    EXPECT_EQ(HTTP1Request::from(req), std::unexpected(c.error)) << c.url;
  }
}

// A token is what a method or header name may be made of, safe text what a value may hold.
// Separators, spaces, control characters and bytes of 128 and above rule out a token, and so does
// being empty.
TEST(HTTP1Request, TokenAndSafeTextRules) {
  for (std::string_view token : {"GET", "X-Custom_Header", "a!#$%&'*+-.^_`|~9"})
    EXPECT_TRUE(http1::isToken(token)) << token;
  for (std::string_view bad : {"", "a b", "a\"", "a(", "a,", "a/", "a:", "a;", "a<", "a=", "a?", "a@", "a[", "a\\",
                               "a{", "a\x7f", "a\x01", "caf\xC3\xA9"}) {
    EXPECT_FALSE(http1::isToken(bad)) << bad;
  }
  // Unlike a token, a value may be empty, and tabs, spaces and bytes of 128 and above are allowed
  // in it.
  EXPECT_TRUE(http1::isSafeText(""));
  EXPECT_TRUE(http1::isSafeText("a\tb \xC3\xA9"));
  // The view with the NUL needs its length of 3. Without it the view would be just "a", which is
  // safe text, and the check would fail.
  for (std::string_view bad : {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\0b", 3),
                               std::string_view("a\x1f"), std::string_view("a\x7f")}) {
    EXPECT_FALSE(http1::isSafeText(bad));
  }
}

TEST(PinnedHTTPError, TextsOfEveryCase) {
  // Written out by hand, so the loop does not notice a new error by itself; it needs its own entry
  // here.
  const std::pair<PinnedHTTPError, std::string_view> texts[] = {
      {PinnedHTTPError::invalidRequest, "pinned http: invalid request"},
      {PinnedHTTPError::unsupportedScheme, "pinned http: only http and https are supported"},
      {PinnedHTTPError::noPinnedTarget, "pinned http: no verified address to connect to"},
      {PinnedHTTPError::targetMismatch, "pinned http: the verified address belongs to another host"},
      {PinnedHTTPError::tlsNotImplemented, "pinned http: TLS is not implemented yet"},
      {PinnedHTTPError::invalidServerName, "pinned http: the server name is not a valid host name"},
      {PinnedHTTPError::tlsVerificationFailed, "pinned http: the server certificate was not accepted"},
      {PinnedHTTPError::connectFailed, "pinned http: could not connect"},
      {PinnedHTTPError::timedOut, "pinned http: timed out"},
      {PinnedHTTPError::malformedResponse, "pinned http: malformed response"},
      {PinnedHTTPError::unsupportedProtocol, "pinned http: unsupported protocol version (HTTP/0.9 or not HTTP/1.x)"},
      {PinnedHTTPError::informationalResponse, "pinned http: unexpected 1xx response"},
      {PinnedHTTPError::headerTooLarge, "pinned http: response header too large"},
      {PinnedHTTPError::badChunk, "pinned http: bad chunked encoding"},
      {PinnedHTTPError::truncatedResponse, "pinned http: response ended early"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(describe(error), text);
  // A cancellation is held by the same failure type but is no PinnedHTTPError, and its text has no
  // "pinned http:" in front.
  EXPECT_EQ(PinnedFailure(PinnedCancelled{}).describe(), "cancelled");
}

}  // namespace
}  // namespace quv
