// The search sender against the loopback server: retries, back-off waits on a manual clock, the size
// limit, failure kinds, the User-Agent, and keys that must not travel in the clear.
#include "engine/tools/search_http.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/net/user_agent.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Piece;
using test::Response;
using Kind = SearchFailure::Kind;

// The client's own cap sits one byte above the sender's limit, so a body of exactly maxBody bytes
// is still within it.
std::shared_ptr<const HTTPClient> client() {
  return std::make_shared<CurlHTTPClient>(5s, SearchHTTP::maxBody + 1);
}

// Returns a builder instead of a finished request, because send asks for a new request on each
// attempt. The URL and headers are held by value and copied out on each call, so a second attempt
// starts from the same content as the first.
std::function<HTTPRequest()> get(std::string url, HTTPHeaderFields headers = {}) {
  return [url = std::move(url), headers = std::move(headers)] {
    HTTPRequest request{.url = url};
    request.headers = headers;
    return request;
  };
}

Response rateLimited(HTTPHeaderFields headers) { return Response{429, std::move(headers), {Piece{"slow down"}}}; }

// Unwraps the SearchFailure alternative of the error. The checks are non-fatal, so a success or a
// ModelError records a failure here and then yields an empty SearchFailure; the caller can go on
// comparing without touching a missing value.
SearchFailure failureOf(const std::expected<std::string, WebSearchError>& result) {
  EXPECT_FALSE(result.has_value());
  if (result) return {};
  const auto* failure = std::get_if<SearchFailure>(&result.error());
  EXPECT_TRUE(failure);
  return failure ? *failure : SearchFailure{};
}

TEST(SearchHTTP, WaitsOutARateLimitOnceThenReportsTheQuota) {
  HTTPServer server;
  // The second argument of send, 2, is the number of attempts. The first 429 uses one and causes
  // the wait, the second uses the last and becomes the quota failure, so two answers are queued
  // but only one sleep is expected.
  server.respond(rateLimited({{"Retry-After", "2"}}));
  server.respond(rateLimited({{"Retry-After", "2"}}));
  ManualClock clock;
  SearchHTTP http(client(), clock);
  EXPECT_EQ(failureOf(http.send("brave", 2, get(server.url("/s")), {})),
            (SearchFailure{"brave", Kind::quota, "rate limited or quota exhausted (HTTP 429)", 429}));
  EXPECT_EQ(clock.sleeps(), std::vector<Duration>{2s});
  EXPECT_EQ(server.requestCount(), 2u);

  server.respond(rateLimited({{"Retry-After", "0"}}));
  server.respond(Response::json(200, "{}"));
  EXPECT_EQ(http.send("brave", 2, get(server.url("/s")), {}), "{}");
  EXPECT_EQ(clock.sleeps().size(), 1u);  // a wait of 0 is no wait

  server.respond(rateLimited({{"Retry-After", "9"}}));
  // With a single attempt the 429 is final, so its 9 seconds are not waited for and the sleep
  // count stays at the 1 left by the first call.
  EXPECT_EQ(failureOf(http.send("tavily", 1, get(server.url("/s")), {})).kind, Kind::quota);
  EXPECT_EQ(clock.sleeps().size(), 1u);
}

TEST(SearchHTTP, BackoffReadsRetryAfterThenTheResetMoment) {
  ManualClock clock;
  const SearchHTTP http(client(), clock);
  // The reset header holds an absolute moment in epoch seconds, so the cases derive it from the
  // same clock that backoff reads. at(10) must come back as exactly 10, which a running clock
  // could not promise.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  const auto at = [&](long long offset) { return std::to_string(now + offset); };
  struct Case {
    HTTPHeaderFields headers;
    double seconds;
  };
  // Retry-After wins if it is a whole number of at least 0, with a plus sign allowed, and is
  // capped at 30. Otherwise the reset moment minus now counts, held between 0 and 30, and if that
  // cannot be read either the wait is 5. So "-1" with a reset at(10) gives 10 and "-3" alone gives
  // 5, while a reset of "-5" is a readable moment long past and gives 0.
  const Case cases[] = {
      {{{"Retry-After", "2"}}, 2},
      {{{"retry-after", "+7"}}, 7},
      {{{"Retry-After", "120"}}, 30},
      {{{"Retry-After", "0"}}, 0},
      {{{"Retry-After", "-3"}}, 5},
      {{{"Retry-After", "soon"}}, 5},
      {{{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 5},
      {{{"Retry-After", " 2"}}, 5},
      {{{"Retry-After", "99999999999999999999"}}, 5},
      {{}, 5},
      {{{"X-RateLimit-Reset", at(10)}}, 10},
      {{{"Retry-After", "-1"}, {"x-ratelimit-reset", at(10)}}, 10},
      {{{"X-RateLimit-Reset", at(-50)}}, 0},
      {{{"X-RateLimit-Reset", "-5"}}, 0},
      {{{"X-RateLimit-Reset", at(3600)}}, 30},
      {{{"X-RateLimit-Reset", "1,2"}}, 5},
      {{{"X-RateLimit-Reset", at(10) + " "}}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http.backoff(HTTPResponse{429, c.headers, ""}), c.seconds) << ::testing::PrintToString(c.headers);
  }
}

TEST(SearchHTTP, ClassifiesAnswersAndRetriesOnlyTransportErrors) {
  HTTPServer server;
  SearchHTTP http(client());
  struct Case {
    int status;
    SearchFailure failure;
  };
  const Case cases[] = {
      {401, {"relay", Kind::key, "invalid API key (HTTP 401)", 401}},
      {403, {"relay", Kind::key, "invalid API key (HTTP 403)", 403}},
      {422, {"relay", Kind::key, "invalid API key (HTTP 422)", 422}},
      {503, {"relay", Kind::network, "HTTP 503", 503}},
      {404, {"relay", Kind::network, "HTTP 404", 404}},
      {301, {"relay", Kind::network, "HTTP 301", 301}},
  };
  for (const Case& c : cases) {
    // The server and its counter are shared by all cases, so each compares with the count taken
    // just before it. The limit of 2 attempts leaves room for a retry, which would show up as
    // before + 2.
    const std::size_t before = server.requestCount();
    server.respond(Response::json(c.status, "{}"));
    EXPECT_EQ(failureOf(http.send("relay", 2, get(server.url("/s")), {})), c.failure);
    EXPECT_EQ(server.requestCount(), before + 1) << c.status;  // never retried
  }
  // An empty body with status 200 is a success with an empty string, not a failure.
  server.respond(Response::json(200, ""));
  EXPECT_EQ(http.send("relay", 1, get(server.url("/s")), {}), "");

  // A connection that breaks is retried at once; a second break is the end.
  server.respond(Response{200, {}, {test::Reset{}}, test::Framing::rawBytes});
  // The broken connection uses up the first attempt, so this answer is the one the second attempt
  // receives.
  server.respond(Response::json(200, "[1]"));
  EXPECT_EQ(http.send("relay", 2, get(server.url("/s")), {}), "[1]");
  // Starting a server and stopping it gives a well-formed URL on a port where it no longer
  // listens. No HTTP answer arrives, which is why the status below stays 0.
  HTTPServer closed;
  const std::string nowhere = closed.url("/s");
  closed.stop();
  const SearchFailure unreachable = failureOf(http.send("brave", 2, get(nowhere), {}));
  EXPECT_EQ(unreachable.kind, Kind::network);
  EXPECT_EQ(unreachable.status, 0);
  EXPECT_TRUE(unreachable.detail.starts_with("backend unreachable: ")) << unreachable.detail;
  EXPECT_EQ(unreachable.describe(), "websearch: brave: " + unreachable.detail);
}

TEST(SearchHTTP, RefusesBodiesOverFourMebibytes) {
  HTTPServer server;
  SearchHTTP http(client());
  // The number in the text is maxBody, 4 x 1024 x 1024 = 4194304. The status is 0 even for the 500
  // answer below, because the size failure is reported before the status is classified.
  const SearchFailure tooBig{"tavily", Kind::network, "read response: response body exceeds 4194304 bytes", 0};
  server.respond(Response::json(200, std::string(SearchHTTP::maxBody, ' ')));
  server.respond(Response::json(200, std::string(SearchHTTP::maxBody + 1, ' ')));
  server.respond(Response::json(500, std::string(SearchHTTP::maxBody + 1, ' ')));
  EXPECT_EQ(http.send("tavily", 2, get(server.url("/a")), {})->size(), SearchHTTP::maxBody);
  EXPECT_EQ(failureOf(http.send("tavily", 2, get(server.url("/b")), {})), tooBig);
  EXPECT_EQ(failureOf(http.send("tavily", 2, get(server.url("/c")), {})), tooBig);
  // Three sends with two attempts each made three requests, so an oversized body is not retried.
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST(SearchHTTP, EveryAttemptCarriesItsOwnUserAgent) {
  HTTPServer server;
  // The 429 is there to force a second attempt, without which the builder would run only once.
  server.respond(rateLimited({{"Retry-After", "1"}}));
  server.respond(Response::json(200, "{}"));
  ManualClock clock;
  SearchHTTP http(client(), clock);
  user_agent::setVersion("2.0");
  int builds = 0;
  const auto body = http.send("brave", 2,
                              [&] {
                                ++builds;
                                HTTPRequest request{.url = server.url("/s")};
                                // The builder sets its own agent in lower case to show that the
                                // sender replaces it whatever the spelling. X-Attempt carries the
                                // build count, so a second request with "2" proves that it was
                                // built anew and not sent again.
                                request.headers = {{"user-agent", "builder"}, {"X-Attempt", std::to_string(builds)}};
                                return request;
                              },
                              {});
  // The version is shared by the whole process. It is put back before the ASSERT below, since a
  // failing ASSERT leaves the test at once and would carry "2.0" into later tests.
  user_agent::reset();
  ASSERT_TRUE(body);
  EXPECT_EQ(builds, 2);
  const auto requests = server.requests();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].header("User-Agent"), "quv/2.0 (+websearch)");
    EXPECT_EQ(requests[i].header("X-Attempt"), std::to_string(i + 1));
  }
}

TEST(SearchHTTP, CancellationDuringTheWaitAndDuringTheRequest) {
  HTTPServer server;
  server.respond(rateLimited({{"Retry-After", "20"}}));
  ManualClock clock(ManualClock::Sleeps::wait);
  SearchHTTP http(client(), clock);
  std::stop_source stop;
  // send blocks this thread, so the stop must come from another one. Waiting for the first sleep
  // places the stop inside the back-off and not in the request before it.
  std::thread stopper([&] {
    if (clock.waitForSleeps(1)) stop.request_stop();
  });
  EXPECT_EQ(failureOf(http.send("relay", 2, get(server.url("/s")), stop.get_token())),
            (SearchFailure{"relay", Kind::network, "canceled while waiting for rate-limit backoff", 0}));
  // The thread uses clock and stop by reference and must end before they do; a std::thread
  // destroyed while still joinable terminates the program.
  stopper.join();

  std::stop_source stopped;
  stopped.request_stop();
  // This token is stopped before the call. The error is then the ModelError alternative, not a
  // SearchFailure as in the back-off case, and the request count stays at 1.
  const auto cancelled = http.send("relay", 2, get(server.url("/s")), stopped.get_token());
  ASSERT_FALSE(cancelled);
  ASSERT_TRUE(std::holds_alternative<ModelError>(cancelled.error()));
  EXPECT_TRUE(std::get<ModelError>(cancelled.error()).isCancellation());
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(SearchHTTP, KeysNeverTravelInTheClearToAnotherMachine) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) { return Response::json(200, "{}"); });
  SearchHTTP http(client());
  // Either header marks the request as carrying a key, so both must be refused for a plain http
  // address on another host.
  for (const char* header : {"Authorization", "X-Subscription-Token"}) {
    const SearchFailure refused =
        failureOf(http.send("relay", 2, get("http://gateway.example:4000/v1/search/tavily", {{header, "k"}}), {}));
    EXPECT_EQ(refused.kind, Kind::network);
    EXPECT_EQ(refused.detail,
              "key not sent: http://gateway.example:4000/v1/search/tavily is plain http to another machine — use an "
              "https address");
  }
  // Loopback over plain http is fine, and so is a request without a key.
  EXPECT_TRUE(http.send("relay", 1, get(server.url("/k"), {{"Authorization", "Bearer k"}}), {}));
  // The name localhost counts as this machine just as the loopback address does, so the key may go
  // there too.
  EXPECT_TRUE(
      http.send("relay", 1,
                get("http://localhost:" + std::to_string(server.port()) + "/k", {{"Authorization", "Bearer k"}}), {}));
  EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace quv
