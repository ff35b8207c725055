// The libcurl line transport against the scripted loopback server: streaming, failed answers, idle
// limits, cancellation, redirects across origins, exact requests and TLS.
#include "engine/net/line_transport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::Close;
using test::Delay;
using test::Framing;
using test::HTTPServer;
using test::Piece;
using test::Response;
using test::Stall;

struct Outcome {
  std::vector<std::string> lines;
  std::optional<ModelError> error;
  bool wellFormed = false;  // the stream promised lines of well-formed UTF-8
};

// Reads until the stream ends: every case here ends on its own (its limits are the transport's), so a stream
// that never ends is the failure, which the test's own time-out reports.
Outcome drain(LineStream& stream) {
  Outcome out;
  for (;;) {
    // An empty result means the stream has ended, with or without an error, so the error is read
    // only after it.
    auto popped = stream.pop();
    if (popped) {
      out.lines.emplace_back(*popped.value);
      continue;
    }
    out.error = stream.error();
    return out;
  }
}

Outcome fetch(const HTTPRequest& request) {
  // The transport is a temporary that is gone after this statement, so the stream has to work
  // without it.
  auto stream = CurlLineTransport().lines(request);
  Outcome out = drain(stream);
  out.wellFormed = stream.wellFormedUTF8();
  return out;
}

HTTPRequest get(std::string url) {
  HTTPRequest r;
  r.url = std::move(url);
  return r;
}

// Null stands both for no error and for an error of another kind. The tests therefore assert on it
// before they look at kind or stage.
const TransportFailure* transportFailure(const Outcome& o) { return o.error ? o.error->transport() : nullptr; }

// Keeps the names in the order and spelling in which they arrived, so a test can compare the whole
// list and notice any header that was added.
std::vector<std::string> headerNames(const test::RecordedRequest& r) {
  std::vector<std::string> names;
  for (const auto& [name, value] : r.headers) names.push_back(name);
  return names;
}

TEST(LineTransport, DeliversLinesWhileTheBodyIsStillStreaming) {
  HTTPServer server;
  server.respond(Response{200,
                          {{"Content-Type", "text/event-stream"}},
                          {Piece{"event: a\ndata: 1\n\n"}, Stall{"rest"}, Piece{"data: 2\n\ndata: 3"}},
                          Framing::chunked});
  auto stream = CurlLineTransport().lines(get(server.url("/v1/messages")));
  // The server holds the rest of the body until released, so these lines can only come from the stream.
  auto first = stream.popFor(5s);
  ASSERT_TRUE(first);
  // The blank line that ends the event is not handed out, so "data: 1" follows directly.
  EXPECT_EQ(*first.value, "event: a");
  auto second = stream.popFor(5s);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second.value, "data: 1");
  EXPECT_FALSE(stream.finished());
  server.release("rest");
  auto rest = drain(stream);
  EXPECT_EQ(rest.lines, (std::vector<std::string>{"data: 2", "data: 3"}));  // last line without a break
  EXPECT_FALSE(rest.error);
}

TEST(LineTransport, KeepsBreaksAndCharactersSplitBetweenPieces) {
  HTTPServer server;
  // Each cut falls inside something that must stay whole: the three bytes of the euro sign, a CR
  // LF pair, U+2028 (E2 80 | A8) and U+0085 (C2 | 85). The delays make the pieces likely to arrive
  // in separate reads. The stray FF byte becomes U+FFFD.
  server.respond(Response{200,
                          {},
                          {Piece{"data: \xE2"}, Delay{20ms}, Piece{"\x82\xAC\r"}, Delay{20ms}, Piece{"\nnext\xE2\x80"},
                           Delay{20ms}, Piece{"\xA8" "bad \xFF end\xC2"}, Delay{20ms}, Piece{"\x85tail"}},
                          Framing::chunked});
  auto out = fetch(get(server.url("/")));
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"data: \u20AC", "next", "bad \uFFFD end", "tail"}));
  // The repair keeps the promise the stream makes to its readers, who then check no string of it again.
  EXPECT_TRUE(out.wellFormed);
}

TEST(LineTransport, UnsuccessfulAnswersEndWithTheProviderError) {
  const std::string longLine(5000, 'x');
  const std::string k1000(1000, 'k');
  struct Case {
    const char* name;
    Response response;
    ProviderError expected;
  };
  // The error text grows by whole lines while it is under 2000 characters, each line ending in
  // "\n". With lines of 1000: after the first it holds 1001, so the second is added and makes
  // 2002, and the third is dropped. A first line of 5000 is taken whole because the text is still
  // empty. Blank lines vanish, so "slow\n\ndown" gives "slow\ndown\n".
  const Case cases[] = {
      {"404 without body", Response{404, {}, {}}, ProviderError::http(404, "")},
      {"404 without body, close-delimited", Response{404, {}, {}, Framing::close}, ProviderError::http(404, "")},
      {"long first line kept whole, the rest dropped",
       Response{500, {}, {Piece{longLine + "\nsecond line\n"}}}, ProviderError::http(500, longLine + "\n")},
      {"lines added while under 2000 characters",
       Response{502, {}, {Piece{k1000 + "\r\n" + k1000 + "\r\n" + k1000 + "\r\n"}}, Framing::chunked},
       ProviderError::http(502, k1000 + "\n" + k1000 + "\n")},
      {"429 with Retry-After in any case", Response{429, {{"retry-AFTER", "30"}}, {Piece{"slow\n\ndown"}}},
       ProviderError::rateLimited("30", "slow\ndown\n")},
      {"429 without Retry-After", Response{429, {}, {Piece{"{}"}}}, ProviderError::rateLimited("", "{}\n")},
      {"redirect without Location", Response{302, {}, {Piece{"moved"}}}, ProviderError::http(302, "moved\n")},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    server.respond(c.response);
    auto out = fetch(get(server.url("/")));
    // The body of a failed answer goes into the error alone; none of it may show up as stream
    // lines.
    EXPECT_TRUE(out.lines.empty()) << c.name;
    ASSERT_TRUE(out.error && out.error->provider()) << c.name;
    EXPECT_EQ(*out.error->provider(), c.expected) << c.name;
  }
}

TEST(LineTransport, AnIdleStallEndsWithATimeOut) {
  HTTPServer server;
  server.respond(Response{200, {}, {Piece{"data: a\n"}, Stall{}}, Framing::chunked});
  HTTPRequest request = get(server.url("/"));
  // The limit counts time without data, so it starts to matter once the server stalls after the
  // first line.
  request.timeout = 1s;
  auto started = std::chrono::steady_clock::now();
  auto out = fetch(request);
  // Lines that arrived before the time-out are still delivered, ahead of the error.
  EXPECT_EQ(out.lines, std::vector<std::string>{"data: a"});
  ASSERT_NE(transportFailure(out), nullptr);
  EXPECT_EQ(transportFailure(out)->kind, TransportFailure::Kind::timeout);
  // Status and headers had arrived before the stall. The stage records how far the call got,
  // unlike the stalled head in the next test, which ends at `sent`.
  EXPECT_EQ(transportFailure(out)->stage, TransportStage::headReceived);
  // A wide margin over the 1 s limit, for slow machines, that still fails if the request's own
  // limit is ignored.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST(LineTransport, AStalledHeadAlsoHitsTheIdleLimit) {
  HTTPServer server;
  // With rawBytes framing the server writes no status line or headers of its own, so the stall
  // leaves the client without a single byte of the answer.
  server.setHandler([](const test::RecordedRequest&) { return Response{200, {}, {Stall{}}, Framing::rawBytes}; });
  HTTPRequest request = get(server.url("/"));
  request.timeout = 1s;
  auto out = fetch(request);
  ASSERT_NE(transportFailure(out), nullptr);
  EXPECT_EQ(transportFailure(out)->kind, TransportFailure::Kind::timeout);
  EXPECT_EQ(transportFailure(out)->stage, TransportStage::sent);
}

TEST(LineTransport, DroppingOrCancellingTheStreamClosesTheConnection) {
  for (bool drop : {true, false}) {
    HTTPServer server;
    server.respond(Response{200, {}, {Piece{"data: a\n"}, Stall{}}, Framing::chunked});
    std::optional<LineStream> stream = CurlLineTransport().lines(get(server.url("/")));
    // Having a line in hand shows that the transfer is running and stuck in the middle of the body
    // before it is dropped or cancelled.
    ASSERT_TRUE(stream->popFor(5s));
    if (drop) {
      // Destroys the stream; the other branch keeps the object alive and cancels it. Either one
      // alone must end the transfer.
      stream.reset();
    } else {
      stream->cancel();
    }
    EXPECT_TRUE(server.waitForClientClose(0, 3s)) << drop;
  }
}

TEST(LineTransport, FailuresBelowHTTPAreTransportFailures) {
  // A bound socket that never listens refuses connections, and nobody else can take its port meanwhile.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `addr` is zero, so the system picks a free one, and getsockname reads it back for
  // the URL. The socket stays open until the fetch is over, which keeps the port taken.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto refused = fetch(get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"));
  ::close(fd);
  ASSERT_NE(transportFailure(refused), nullptr);
  EXPECT_EQ(transportFailure(refused)->kind, TransportFailure::Kind::connection);
  EXPECT_FALSE(transportFailure(refused)->message.empty());
  // No connection was made, so nothing of the request can have reached a server.
  EXPECT_EQ(transportFailure(refused)->stage, TransportStage::neverSent);

  HTTPServer server;
  server.respond(Response{200, {}, {Piece{"data: a\npart"}, test::Reset{}}, Framing::chunked});
  auto reset = fetch(get(server.url("/")));
  // "data: a" was complete and is delivered. "part" had no line break when the connection was
  // reset, so it is not passed on as a line.
  EXPECT_EQ(reset.lines, std::vector<std::string>{"data: a"});
  ASSERT_NE(transportFailure(reset), nullptr);
  EXPECT_EQ(transportFailure(reset)->kind, TransportFailure::Kind::connection);
  EXPECT_EQ(transportFailure(reset)->stage, TransportStage::headReceived);

  auto notHTTP = fetch(get("file:///etc/passwd"));
  EXPECT_TRUE(notHTTP.lines.empty());
  ASSERT_TRUE(notHTTP.error && notHTTP.error->provider());
  // A file URL yields no HTTP status, hence the 0, and no content of the file may come out as
  // lines or error text.
  EXPECT_EQ(*notHTTP.error->provider(), ProviderError::http(0, ""));
}

// A line longer than the limit ends the call with an invalid response once the limit is passed, and the
// transfer stops there: the rest of the line is never read. A line of just the limit still arrives.
TEST(LineTransport, ALineOverTheLimitEndsTheCall) {
  const std::string mebibyte(1 << 20, 'x');
  const std::size_t limitInMiB = CurlLineTransport::maxLineBytes >> 20;
  HTTPServer server;
  // Four times the limit without a break: far more than the transport may take in before it gives
  // up.
  server.respond(Response{200, {}, {Piece{"data: a\n"}, test::Repeat{mebibyte, limitInMiB * 4}}, Framing::chunked});
  auto out = fetch(get(server.url("/")));
  EXPECT_EQ(out.lines, std::vector<std::string>{"data: a"});
  ASSERT_TRUE(out.error && out.error->provider());
  EXPECT_EQ(*out.error->provider(),
            ProviderError::invalidResponse("stream line longer than " +
                                           std::to_string(CurlLineTransport::maxLineBytes) + " bytes"));
  EXPECT_TRUE(server.waitForClientClose(0));

  // Exactly the limit, followed by a break. This relies on the limit being a whole number of MiB,
  // since the shift above would cut off any remainder and the size check below would then fail.
  server.respond(Response{200, {}, {test::Repeat{mebibyte, limitInMiB}, Piece{"\nend\n"}}, Framing::chunked});
  auto whole = fetch(get(server.url("/")));
  // The streamed message is evaluated only when the check fails, so describe() is not called on an
  // empty error.
  EXPECT_FALSE(whole.error.has_value()) << whole.error->describe();
  ASSERT_EQ(whole.lines.size(), 2u);
  EXPECT_EQ(whole.lines[0].size(), CurlLineTransport::maxLineBytes);
}

TEST(LineTransport, SendsTheRequestExactlyAsBuilt) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) { return Response::sse({"data: ok\n\n"}); });
  HTTPRequest post = get(server.url("/v1/chat/completions"));
  post.method = "POST";
  post.headers = {{"content-type", "application/json"}, {"X-Mixed-Case", "v"}, {"X-Empty", ""}};
  post.body = std::string(2 << 20, 'b');  // large enough that curl would normally ask for 100-continue
  HTTPRequest plain = get(server.url("/api/tags"));
  plain.method = "DELETE";
  for (const auto& request : {post, plain}) {
    auto out = fetch(request);
    EXPECT_EQ(out.lines, std::vector<std::string>{"data: ok"});
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  // The exact list shows that libcurl's usual additions, such as Accept, User-Agent and Expect,
  // are absent. Host comes first, then the caller's fields in their order and spelling, then the
  // length of the body.
  EXPECT_EQ(headerNames(seen[0]),
            (std::vector<std::string>{"Host", "content-type", "X-Mixed-Case", "X-Empty", "Content-Length"}));
  // libcurl takes a custom header written as "Name:" with nothing after it as an order to leave
  // that header out, so an empty value needs its own treatment to be sent at all.
  EXPECT_EQ(seen[0].header("X-Empty"), "");
  EXPECT_EQ(seen[0].body, *post.body);
  EXPECT_EQ(seen[1].method, "DELETE");
  // A request without a body sends no Content-Length either, even with a method other than GET.
  EXPECT_EQ(headerNames(seen[1]), std::vector<std::string>{"Host"});
}

TEST(LineTransport, RefusesHeaderFieldsThatWouldSplitTheRequest) {
  HTTPServer server;
  HTTPRequest request = get(server.url("/"));
  // The CR LF inside the value would end the field early and make "X-Injected: 1" a header of its
  // own.
  request.headers = {{"Authorization", "Bearer k\r\nX-Injected: 1"}};
  auto out = fetch(request);
  ASSERT_NE(transportFailure(out), nullptr);
  EXPECT_EQ(transportFailure(out)->kind, TransportFailure::Kind::other);
  // The refusal comes before anything is sent: the server records no request at all.
  EXPECT_EQ(server.requestCount(), 0u);
}

// The first five fields carry keys; Accept and Anthropic-Version are ordinary and have to survive
// a change of origin.
const HTTPHeaderFields keyedHeaders = {{"Authorization", "Bearer secret"}, {"X-Api-Key", "sk-1"},
                                       {"Proxy-Authorization", "Basic p"}, {"X-Subscription-Token", "t"},
                                       {"Private-Token", "g"},             {"Accept", "text/event-stream"},
                                       {"Anthropic-Version", "2023-06-01"}};

TEST(LineTransport, ARedirectToAnotherOriginDropsTheKeyHeaders) {
  HTTPServer target;  // reached as localhost: another origin than 127.0.0.1
  target.respond(Response::sse({"data: from b\n\n"}));
  HTTPServer origin;
  origin.respond(Response::redirect(302, "http://localhost:" + std::to_string(target.port()) + "/b"));
  HTTPRequest request = get(origin.url("/a"));
  request.headers = keyedHeaders;
  auto out = fetch(request);
  EXPECT_EQ(out.lines, std::vector<std::string>{"data: from b"});
  // Stops the test here if the redirect was not followed, because the next line takes the first
  // recorded request.
  ASSERT_EQ(target.requestCount(), 1u);
  auto arrived = target.requests()[0];
  for (const auto& name : {"Authorization", "X-Api-Key", "Proxy-Authorization", "X-Subscription-Token", "Private-Token"}) {
    EXPECT_FALSE(arrived.hasHeader(name)) << name;
  }
  EXPECT_EQ(arrived.header("Accept"), "text/event-stream");
  EXPECT_EQ(arrived.header("Anthropic-Version"), "2023-06-01");
  EXPECT_EQ(arrived.target, "/b");
}

TEST(LineTransport, ARedirectWithinTheOriginKeepsTheKeyHeaders) {
  HTTPServer server;
  server.respond(Response::redirect(307, "/moved"));  // relative, resolved against the request
  server.respond(Response::redirect(308, server.url("/final")));
  server.respond(Response::sse({"data: here\n\n"}));
  HTTPRequest request = get(server.url("/start"));
  // 307 and 308 keep method and body, and since each hop stays within the origin, the body may
  // travel along. The third request must therefore equal the first except for its target.
  request.method = "POST";
  request.body = R"({"stream":true})";
  request.headers = keyedHeaders;
  auto out = fetch(request);
  EXPECT_EQ(out.lines, std::vector<std::string>{"data: here"});
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/final");
  EXPECT_EQ(seen[2].method, "POST");
  EXPECT_EQ(seen[2].body, *request.body);
  EXPECT_EQ(seen[2].header("Authorization"), "Bearer secret");
  EXPECT_EQ(seen[2].header("X-Api-Key"), "sk-1");
}

TEST(LineTransport, RedirectsChangeMethodsAndKeepBodiesHome) {
  // Gets no scripted answer, because no request should reach it; the test only checks that its
  // count stays 0.
  HTTPServer other;
  HTTPServer server;
  std::string otherURL = "http://localhost:" + std::to_string(other.port()) + "/elsewhere";
  // 302 after POST: GET without body or Content-Type.
  server.respond(Response::redirect(302, "/next"));
  server.respond(Response::text(200, "done"));
  HTTPRequest post = get(server.url("/token"));
  post.method = "POST";
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  post.body = "device_code=abc";
  EXPECT_EQ(fetch(post).lines, std::vector<std::string>{"done"});
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_FALSE(seen[1].hasHeader("Content-Type"));
  EXPECT_FALSE(seen[1].hasHeader("Content-Length"));

  // 307 to another origin with a body is not followed: the redirect itself is the answer.
  server.respond(Response{307, {{"Location", otherURL}}, {Piece{"go away"}}});
  auto out = fetch(post);
  ASSERT_TRUE(out.error && out.error->provider());
  // Since the redirect is not followed, its status and body become the error, with the usual line
  // end after the text.
  EXPECT_EQ(*out.error->provider(), ProviderError::http(307, "go away\n"));
  EXPECT_EQ(other.requestCount(), 0u);
}

TEST(LineTransport, StopsAfterTooManyRedirects) {
  HTTPServer server;
  // Each answer leads to a new target, /loopx, then /loopxx and so on. No URL repeats, so only a
  // count of the hops can end the chain.
  server.setHandler([](const test::RecordedRequest& r) { return Response::redirect(302, r.target + "x"); });
  auto out = fetch(get(server.url("/loop")));
  ASSERT_NE(transportFailure(out), nullptr);
  EXPECT_EQ(transportFailure(out)->kind, TransportFailure::Kind::other);
  EXPECT_EQ(server.requestCount(), 17u);  // the request and 16 redirects
}

TEST(LineTransport, StreamsOverTLSAndRefusesAnUntrustedServer) {
  test::TestCA ca;
  test::HTTPServer server(test::ServerOptions{.tls = ca.serverIdentity()});
  server.setHandler([](const test::RecordedRequest&) { return Response::sse({"data: a\n\n", "data: b\n\n"}, 10ms); });
  std::string url = "https://localhost:" + std::to_string(server.port()) + "/v1/messages";
  {
    // The variable is set for this block alone. The second fetch names another file and must fail,
    // so the transport has to look at the variable again for each call rather than once per
    // process.
    test::ScopedEnv trust("SSL_CERT_FILE", ca.caCertificate().string());
    auto out = fetch(get(url));
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"data: a", "data: b"}));
  }
  // A second authority that did not sign the server's certificate. Server and URL stay the same,
  // so the changed trust is what makes the call fail.
  test::TestCA stranger;
  test::ScopedEnv trust("SSL_CERT_FILE", stranger.caCertificate().string());
  auto out = fetch(get(url));
  ASSERT_NE(transportFailure(out), nullptr);
  // A rejected certificate is reported in the same way as a refused connection, not as a provider
  // error.
  EXPECT_EQ(transportFailure(out)->kind, TransportFailure::Kind::connection);
}

TEST(LineTransport, ManyStreamsRunAtOnce) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest& r) {
    return Response::sse({"data: " + r.target + "\n\n", "data: end\n\n"}, 20ms);
  });
  std::vector<LineStream> streams;
  // All eight streams are opened before the first is read, and they are then drained one after
  // another. Lines of the later ones must be kept until their turn, and each first line names its
  // own target, so mixed-up streams would show.
  for (int i = 0; i < 8; ++i) streams.push_back(CurlLineTransport().lines(get(server.url("/" + std::to_string(i)))));
  for (int i = 0; i < 8; ++i) {
    auto out = drain(streams[static_cast<std::size_t>(i)]);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"data: /" + std::to_string(i), "data: end"}));
  }
}

}  // namespace
}  // namespace quv
