// The one-shot HTTP client over the shared session: statuses are results, transport failures are
// failures, its own limits replace the request's.
#include "engine/net/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Piece;
using test::Response;
using test::Stall;

// The queued answers are served in order, one for each request. A 500 arrives as a value with its
// body readable, so callers have to check the status themselves.
TEST(HTTPClient, ReturnsEveryStatusAsAResult) {
  HTTPServer server;
  server.respond(Response::json(500, R"({"error":"server_down"})"));
  server.respond(Response{204, {{"X-Trace", "t1"}}, {}});
  CurlHTTPClient client(5s);
  auto failed = client.send(http::post(server.url("/token"), {{"device_code", "d c"}}));
  ASSERT_TRUE(failed) << failed.error().describe();
  EXPECT_EQ(failed->response.status, 500);
  // The lookup ignores the case of header names.
  EXPECT_EQ(failed->response.header("content-type"), "application/json");
  EXPECT_EQ(http::code(http::object(failed->body)->at("error")), "server_down");
  EXPECT_FALSE(failed->bodyTruncated);
  auto empty = client.send(HTTPRequest{.url = server.url("/none")});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->response.status, 204);
  EXPECT_EQ(empty->response.header("X-Trace"), "t1");
  EXPECT_EQ(empty->body, "");

  auto seen = server.requests();
  // A space in a form value travels as %20, not as a plus sign.
  EXPECT_EQ(seen[0].body, "device_code=d%20c");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
}

TEST(HTTPClient, ItsTimeLimitReplacesTheRequests) {
  HTTPServer server;
  // The handler answers with a stall alone, so nothing but a time limit can end the exchange.
  server.setHandler([](const test::RecordedRequest&) { return Response{200, {}, {Stall{}}, test::Framing::rawBytes}; });
  CurlHTTPClient client(1s);
  auto started = std::chrono::steady_clock::now();
  auto answer = client.send(http::post(server.url("/slow"), {}));  // carries 60 s of its own
  ASSERT_FALSE(answer);
  ASSERT_TRUE(answer.error().transport());
  EXPECT_EQ(answer.error().transport()->kind, TransportFailure::Kind::timeout);
  // Ten seconds leaves room for a slow machine and is still far below the request's own 60.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(HTTPClient, CutsAnOversizedBodyAtItsCap) {
  HTTPServer server;
  // Spaces between two braces are a valid JSON object of any size, so only the size can make
  // http::object refuse it.
  std::string big(http::maxObjectBytes + 100, ' ');
  big.front() = '{';
  big.back() = '}';
  server.setHandler([&](const test::RecordedRequest&) { return Response::json(200, big); });
  auto answer = CurlHTTPClient(5s).send(HTTPRequest{.url = server.url("/")});
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->bodyTruncated);
  // The default cap is one byte above what http::object accepts. Cut at exactly maxObjectBytes,
  // the text would pass the size check and lose the sign that it was too large.
  EXPECT_EQ(answer->body.size(), http::maxObjectBytes + 1);
  EXPECT_FALSE(http::object(answer->body));  // still reads as too large, not as a shorter object
  // With a cap of 4 MiB the same body arrives whole, so the cut above comes from the cap.
  auto whole = CurlHTTPClient(5s, 4u << 20).send(HTTPRequest{.url = server.url("/")});
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->bodyTruncated);
  EXPECT_EQ(whole->body, big);
}

TEST(HTTPClient, FailsForNonHTTPAnswersAndCancellation) {
  // A file URL has no HTTP status, so the failure is a provider error and not a transport one.
  auto notHTTP = CurlHTTPClient(5s).send(HTTPRequest{.url = "file:///etc/hostname"});
  ASSERT_FALSE(notHTTP);
  ASSERT_TRUE(notHTTP.error().provider());
  EXPECT_EQ(*notHTTP.error().provider(), ProviderError::invalidResponse("not an HTTP response"));

  HTTPServer server;
  // The body starts and then hangs with no end in sight, so the cancellation has to interrupt a
  // running transfer.
  server.respond(Response{200, {}, {Piece{"partial"}, Stall{}}, test::Framing::close});
  std::stop_source stop;
  // Waits until the server has seen the request; an earlier stop could cancel before anything was
  // sent. Declared after `server` and `stop`, the thread is joined before either is destroyed.
  std::jthread canceller([&] {
    server.waitForRequests(1);
    stop.request_stop();
  });
  auto canceled = CurlHTTPClient(30s).send(HTTPRequest{.url = server.url("/")}, stop.get_token());
  ASSERT_FALSE(canceled);
  ASSERT_TRUE(canceled.error().transport());
  EXPECT_EQ(canceled.error().transport()->kind, TransportFailure::Kind::canceled);
  // Canceling must also drop the connection, not just return early to the caller.
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST(HTTPClient, DataFollowsRedirectsWithTheSameRule) {
  HTTPServer target;
  target.respond(Response::text(200, "file"));
  HTTPServer origin;
  // The target listens on another port, so this redirect leaves the origin. Authorization must
  // then be dropped while Accept is kept.
  origin.respond(Response::redirect(301, "http://localhost:" + std::to_string(target.port()) + "/dl"));
  HTTPRequest request{.url = origin.url("/latest"), .headers = {{"Authorization", "Bearer t"}, {"Accept", "*/*"}}};
  auto answer = key_redirect::data(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "file");
  // The response carries the address that finally answered, not the one requested.
  EXPECT_EQ(answer->response.url, "http://localhost:" + std::to_string(target.port()) + "/dl");
  EXPECT_FALSE(target.requests().at(0).hasHeader("Authorization"));
  EXPECT_EQ(target.requests().at(0).header("Accept"), "*/*");
}

TEST(HTTPClient, LimitedClientTakesNoRedirectAndStopsAtItsCap) {
  HTTPServer target;
  target.respond(Response::text(200, "moved here"));
  HTTPServer origin;
  // A 307 keeps method and body, so following it would send the POST to the target. The client
  // must return the redirect itself, and the target must see no request.
  origin.respond(Response::redirect(307, target.url("/next")));
  origin.respond(Response::text(200, std::string(100'000, 'x')));
  const LimitedHTTPClient client(65'536, 5s);
  HTTPRequest post{.url = origin.url("/v1/traces"), .method = "POST", .headers = {{"Authorization", "Bearer t"}}};
  post.body = "{}";
  auto redirect = client.send(post);
  ASSERT_TRUE(redirect) << redirect.error().describe();
  EXPECT_EQ(redirect->response.status, 307);
  EXPECT_EQ(target.requestCount(), 0u);

  auto cut = client.send(HTTPRequest{.url = origin.url("/big")});
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->bodyTruncated);
  // The first 65,536 of 100,000 bytes are kept, and the cut is a success with the flag set.
  EXPECT_EQ(cut->body, std::string(65'536, 'x'));
}

TEST(HTTPClient, LimitedClientLimitsTheWholeExchange) {
  // A server that keeps sending a byte now and then never looks idle; the limit on the whole exchange
  // still ends it.
  HTTPServer server;
  std::vector<test::Step> trickle;
  // 40 pieces 100 ms apart last about 4 s and total 40 bytes, far below the cap of 1,024. An end
  // within 3 s can therefore only come from the 1 s limit.
  for (int i = 0; i < 40; ++i) trickle.insert(trickle.end(), {Piece{"x"}, test::Delay{100ms}});
  server.respond(Response{200, {}, trickle, test::Framing::close});
  const auto started = std::chrono::steady_clock::now();
  auto answer = LimitedHTTPClient(1024, 1s).send(HTTPRequest{.url = server.url("/")});
  ASSERT_FALSE(answer);
  ASSERT_TRUE(answer.error().transport());
  EXPECT_EQ(answer.error().transport()->kind, TransportFailure::Kind::timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(StrictURL, CredentialsTravelOnlyOverHTTPSOrToThisMachine) {
  // The scheme is matched without regard to case. Plain HTTP passes only for this machine: by
  // name, by IPv4 or by IPv6 loopback address.
  for (const char* yes : {"https://cloud.example.com/api", "HTTPS://x.example", "http://localhost:3000",
                          "http://127.0.0.1:9/x", "http://[::1]:3000/"}) {
    EXPECT_TRUE(strict_url::protectsCredentials(yes)) << yes;
  }
  // The host must match as a whole, so "localhost" as a mere prefix is not enough. A private
  // network address is still another machine, and "localhost:3000" without a scheme is refused.
  for (const char* no : {"http://cloud.example.com", "http://10.0.0.5:3000", "http://localhost.evil.example",
                         "ftp://localhost/", "localhost:3000", "not a url"}) {
    EXPECT_FALSE(strict_url::protectsCredentials(no)) << no;
  }
}

}  // namespace
}  // namespace quv
