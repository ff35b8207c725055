// The streamable HTTP transport over the same-origin client against the scripted loopback server: the
// headers of every request, token renewal, short rate-limit retries, error texts, the shapes an answer can
// take, closing, and picking up a session the server has forgotten.
#include "engine/mcp/mcp_http_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/mcp/same_origin_http_client.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::RecordedRequest;
using test::Response;

// Dereferences the parse result unchecked, so it takes only text that is known to be valid JSON.
JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

// Tests compare a recorded request body with this value's jsonString(), so the transport has to
// send the message unchanged.
JSONValue requestMessage(int id, std::string method) {
  return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}, {"params", JSONObject{}}};
}

// An answer in the canonical form the transport's values print in.
std::string answerText(int id) { return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})"; }

std::shared_ptr<const HTTPClient> client() {
  return std::make_shared<SameOriginHTTPClient>(32 * 1024 * 1024, 30, true, "");
}

// Hands out tokens that tell their own history: "tok-<renewals>-<fetches>", so tok-1-2 is the
// second token fetched, after one renewal. Both hooks capture this, so the object has to outlive
// the transport that uses them.
struct Tokens {
  std::atomic<int> fetched{0};
  std::atomic<int> renewed{0};
  bool renewalFails = false;
  MCPHTTPTransport::TokenSource source() {
    return [this](std::stop_token) -> std::expected<std::string, MCPFailure> {
      return "tok-" + std::to_string(renewed.load()) + "-" + std::to_string(++fetched);
    };
  }
  MCPHTTPTransport::TokenRenewal renewal() {
    return [this](std::stop_token) -> std::expected<void, MCPFailure> {
      // Counted before the failure check, so a renewal that fails is counted too.
      ++renewed;
      if (renewalFails) return std::unexpected(MCPFailure(MCPError::notSignedIn()));
      return {};
    };
  }
};

std::string describe(const std::expected<JSONValue, MCPFailure>& answer) {
  return answer ? "answer " + answer->jsonString() : answer.error().describe();
}

// The scripted responses are used in order: an event stream that opens the session, 202 for the
// notification, a JSON answer, and 405 for the DELETE that close() sends.
TEST(MCPHTTPTransport, CarriesTheSessionAndVersionOnceKnown) {
  HTTPServer server;
  server.respond(Response{200,
                          {{"Content-Type", "text/event-stream"}, {"Mcp-Session-Id", "s-1"}},
                          {test::Piece{"event: message\nid: e1\ndata: " + answerText(1) + "\n\n"}}});
  server.respond(Response{202, {}, {}});
  server.respond(Response::json(200, answerText(2)));
  server.respond(Response{405, {}, {}});
  MCPHTTPTransport transport(server.url("/mcp"), {}, nullptr, nullptr, client());

  ASSERT_TRUE(transport.request(requestMessage(1, "initialize")));
  // The transport does not read the version out of the initialize answer here; the caller sets it,
  // and later requests carry it.
  transport.setProtocolVersion("2025-06-18");
  ASSERT_TRUE(transport.notify(json(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")));
  ASSERT_TRUE(transport.request(requestMessage(2, "tools/list")));
  transport.close();
  EXPECT_FALSE(transport.sessionID());  // forgotten, even though the server answered 405
  transport.close();                    // nothing more to end

  auto seen = server.requests();
  // Three messages and one DELETE. The second close() sent nothing, because the session was
  // already gone.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].hasHeader("Mcp-Session-Id"));
  EXPECT_FALSE(seen[0].hasHeader("MCP-Protocol-Version"));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].target, "/mcp");
    EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[i].header("Accept"), "application/json, text/event-stream");
    EXPECT_FALSE(seen[i].hasHeader("Authorization"));
  }
  EXPECT_EQ(seen[0].body, requestMessage(1, "initialize").jsonString());
  // Runs to 3 to take in the DELETE, which has to name the session it ends.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(seen[i].header("Mcp-Session-Id"), "s-1") << i;
    EXPECT_EQ(seen[i].header("MCP-Protocol-Version"), "2025-06-18") << i;
  }
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(seen[3].body, "");
  EXPECT_FALSE(seen[3].hasHeader("Content-Type"));
  EXPECT_FALSE(seen[3].hasHeader("Accept"));
}

// Configured headers give way to the token source and to the extra headers, whatever the case of
// their names: "authorization" and "X-Team" are both replaced, while X-Keep, which nothing else
// sets, stays.
TEST(MCPHTTPTransport, SetsHeadersInOrderOfPrecedence) {
  HTTPServer server;
  server.setHandler([](const RecordedRequest& r) {
    return Response::json(200, answerText(r.body.find("\"id\":2") != std::string::npos ? 2 : 1));
  });
  Tokens tokens;
  std::atomic<int> extraCalls{0};
  MCPHTTPTransport transport(
      server.url("/mcp"), {{"authorization", "Basic configured"}, {"X-Team", "configured"}, {"X-Keep", "k"}},
      tokens.source(),
      [&](const std::optional<std::string>& calling) {
        // The counter goes into the value, so "extra-2" on the second request proves the hook runs
        // for each request and its result is not kept.
        ++extraCalls;
        return HTTPHeaderFields{{"x-team", "extra-" + std::to_string(extraCalls.load())},
                                {"x-calling", calling.value_or("none")}};
      },
      client());
  ASSERT_TRUE(transport.request(requestMessage(1, "a")));
  ASSERT_TRUE(transport.request(requestMessage(2, "b"), {}, "S-2"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].header("Authorization"), "Bearer tok-0-" + std::to_string(i + 1));
    EXPECT_EQ(seen[i].header("X-Team"), "extra-" + std::to_string(i + 1));
    EXPECT_EQ(seen[i].header("X-Keep"), "k");
    EXPECT_EQ(seen[i].header("X-Calling"), i == 0 ? "none" : "S-2");  // the request's own calling session
    // Counts the raw header list, because a lookup by name would not show a configured
    // Authorization header sent beside the bearer token.
    int authorizations = 0;
    for (const auto& [name, value] : seen[i].headers)
      authorizations += name == "Authorization" || name == "authorization";
    EXPECT_EQ(authorizations, 1);
  }
  EXPECT_EQ(tokens.fetched, 2);
}

TEST(MCPHTTPTransport, RenewsTheTokenOnceAfterA401) {
  HTTPServer server;
  server.setHandler([](const RecordedRequest& r) {
    // Accepts exactly one token. The first request carries tok-0-1 and gets 401; the renewal and a
    // new fetch give tok-1-2, which passes.
    if (r.header("Authorization") == "Bearer tok-1-2") return Response::json(200, answerText(1));
    return Response::text(401, "who are you");
  });
  Tokens tokens;
  MCPHTTPTransport renewed(server.url("/mcp"), {}, tokens.source(), nullptr, client(), tokens.renewal());
  EXPECT_EQ(describe(renewed.request(requestMessage(1, "tools/list"))), "answer " + answerText(1));
  EXPECT_EQ(server.requestCount(), 2u);

  // The renewed token is refused too: no second renewal.
  Tokens stubborn;
  // Starting at 5 keeps this source from ever producing the accepted token: it sends tok-5-1, then
  // tok-6-2. Ending at 6 shows a single renewal, and two more requests bring the server's count to
  // 4.
  stubborn.renewed = 5;
  MCPHTTPTransport refused(server.url("/mcp"), {}, stubborn.source(), nullptr, client(), stubborn.renewal());
  EXPECT_EQ(describe(refused.request(requestMessage(1, "tools/list"))), "HTTP 401: who are you");
  EXPECT_EQ(stubborn.renewed, 6);
  EXPECT_EQ(server.requestCount(), 4u);

  Tokens failing;
  // When the renewal fails, the caller sees the original 401 and not the renewal's own error, and
  // the request is not sent again.
  failing.renewalFails = true;
  MCPHTTPTransport unrenewed(server.url("/mcp"), {}, failing.source(), nullptr, client(), failing.renewal());
  EXPECT_EQ(describe(unrenewed.request(requestMessage(1, "tools/list"))), "HTTP 401: who are you");
  EXPECT_EQ(server.requestCount(), 5u);

  // Without a renewal hook a 401 is reported at once.
  MCPHTTPTransport plain(server.url("/mcp"), {}, tokens.source(), nullptr, client());
  // This source already stands at one renewal and two fetches, so it sends tok-1-3, which the
  // server refuses as well.
  EXPECT_EQ(describe(plain.request(requestMessage(1, "x"))), "HTTP 401: who are you");
}

// A wait of 1 or 2 seconds is slept through and the request sent once more; 3 seconds or more, or
// no Retry-After at all, is reported at once. A second 429 is reported even when its wait is
// short.
TEST(MCPHTTPTransport, RetriesOneShortRateLimitWait) {
  const struct {
    std::vector<std::string> retryAfters;  // one 429 per entry ("" for none), then 200
    // Without a token source a 429 is a plain HTTP error with its body, and nothing is retried.
    bool withToken;
    std::string outcome;
    // The waits asked of the clock, in order; empty when the 429 is reported directly.
    std::vector<Duration> sleeps;
    std::size_t sent;
  } cases[] = {
      {{"1"}, true, "answer " + answerText(1), {1s}, 2},
      {{"2"}, true, "answer " + answerText(1), {2s}, 2},
      {{"30"}, true, "server rate limited the request (HTTP 429): retry after 30s", {}, 1},
      {{"3"}, true, "server rate limited the request (HTTP 429): retry after 3s", {}, 1},
      {{""}, true, "server rate limited the request (HTTP 429): try again later", {}, 1},
      {{"1", "5"}, true, "server rate limited the request (HTTP 429): retry after 5s", {1s}, 2},
      {{"1", "1"}, true, "server rate limited the request (HTTP 429): retry after 1s", {1s}, 2},
      {{"1"}, false, "HTTP 429: slow down", {}, 1},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    for (const auto& after : c.retryAfters) {
      test::HeaderList headers;
      if (!after.empty()) headers.emplace_back("Retry-After", after);
      server.respond(Response{429, headers, {test::Piece{"slow down"}}});
    }
    // Queued last, so it is reached only if the transport sends more requests than there are 429
    // entries.
    server.respond(Response::json(200, answerText(1)));
    ManualClock clock;
    Tokens tokens;
    MCPHTTPTransport transport(server.url("/mcp"), {}, c.withToken ? tokens.source() : nullptr, nullptr, client(), {},
                               clock);
    auto answer = transport.request(requestMessage(1, "tools/call"));
    EXPECT_EQ(describe(answer), c.outcome) << c.retryAfters.front();
    EXPECT_EQ(clock.sleeps(), c.sleeps) << c.retryAfters.front();
    EXPECT_EQ(server.requestCount(), c.sent) << c.retryAfters.front();
  }
}

TEST(MCPHTTPTransport, AStopDuringTheRateLimitWaitCancels) {
  HTTPServer server;
  server.respond(Response{429, {{"Retry-After", "2"}}, {}});
  // In this mode a sleep lasts until something ends it, which gives the other thread time to
  // request the stop during the wait.
  ManualClock clock(ManualClock::Sleeps::wait);
  Tokens tokens;
  MCPHTTPTransport transport(server.url("/mcp"), {}, tokens.source(), nullptr, client(), {}, clock);
  std::stop_source stop;
  std::jthread stopper([&] {
    // Waiting for the sleep to begin puts the stop inside the rate-limit wait. Requested earlier,
    // it could cancel the first request instead, and the test would prove nothing about the wait.
    clock.waitForSleeps(1);
    stop.request_stop();
  });
  auto answer = transport.request(requestMessage(1, "tools/call"), stop.get_token());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().isCancellation());
  // The stop ends the wait without the second attempt.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(MCPHTTPTransport, HidesTheTokenInErrorBodies) {
  HTTPServer server;
  // The first token the source below will hand out, known in advance from its counters.
  const std::string token = "tok-0-1";
  std::string body = "  \n bad token " + token + " (" + token + ")";
  // Padding brings the body to 296 bytes, so the 7-byte token fills bytes 296 to 302. Cutting the
  // raw body at 300 before replacing tokens would leave "tok-" at its end, which no longer matches
  // the whole token; the search for "tok-" below looks for just that.
  body += std::string(300 - 4 - body.size(), 'x') + token + " tail";  // the token straddles byte 300
  server.respond(Response::text(403, body));
  Tokens tokens;
  MCPHTTPTransport transport(server.url("/mcp"), {}, tokens.source(), nullptr, client());
  auto answer = transport.request(requestMessage(1, "tools/call"));
  ASSERT_FALSE(answer);
  ASSERT_TRUE(answer.error().mcp());
  const auto& http = std::get<MCPError::Http>(answer.error().mcp()->value);
  EXPECT_EQ(http.status, 403);
  // The blanks and the line break at the front are gone, and both early tokens are replaced.
  EXPECT_TRUE(http.body.starts_with("bad token [token] ([token])")) << http.body;
  EXPECT_EQ(http.body.find("tok-"), std::string::npos) << http.body;
  EXPECT_LE(http.body.size(), 300u);
}

TEST(MCPHTTPTransport, FindsTheAnswerInEveryShapeOfBody) {
  // Each case answers a request with id 4. In the stream, the comment line, the notification and
  // the server's own ping are passed over, although the ping also has id 4: a message with a
  // method is no answer. A batch is searched for the matching entry, and the string "4" matches
  // the number 4. A stray byte after valid JSON makes the whole body unreadable.
  const struct {
    Response response;
    std::string outcome;
  } cases[] = {
      {Response::json(200, answerText(4)), "answer " + answerText(4)},
      {Response{
           200,
           {{"Content-Type", "Text/Event-Stream; charset=utf-8"}},
           {test::Piece{": hi\nevent: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"},
            test::Piece{"data: {\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\"}\n\ndata: " + answerText(4) + "\n\n"}},
           test::Framing::chunked},
       "answer " + answerText(4)},
      {Response::json(200, "[" + answerText(3) + "," + answerText(4) + "]"), "answer " + answerText(4)},
      {Response::json(200, R"({"jsonrpc":"2.0","id":"4","error":{"code":-1,"message":"no"}})"),
       R"(answer {"error":{"code":-1,"message":"no"},"id":"4","jsonrpc":"2.0"})"},
      {Response{202, {}, {}}, "the server sent no answer to tools/call"},
      {Response::sse({"data: " + answerText(3) + "\n\n"}), "the server sent no answer to tools/call"},
      {Response::text(200, "not json"), "the server sent no answer to tools/call"},
      {Response::json(200, answerText(4) + "\xff"), "the server sent no answer to tools/call"},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    server.respond(c.response);
    MCPHTTPTransport transport(server.url("/mcp"), {}, nullptr, nullptr, client());
    EXPECT_EQ(describe(transport.request(requestMessage(4, "tools/call"))), c.outcome);
  }
  HTTPServer server;
  server.respond(Response{202, {}, {}});
  MCPHTTPTransport transport(server.url("/mcp"), {}, nullptr, nullptr, client());
  // With no method in the message, the error text falls back to "the request".
  EXPECT_EQ(describe(transport.request(json(R"({"jsonrpc":"2.0","id":9})"))),
            "the server sent no answer to the request");
}

TEST(MCPHTTPTransport, PassesFailuresBelowHTTPThrough) {
  HTTPServer server;
  // Promises 1000 bytes, then resets the connection after a few, so the status is 200 but the body
  // breaks off.
  server.respond(Response{
      200, {{"Content-Length", "1000"}}, {test::Piece{"{\"jsonrpc\""}, test::Reset{}}, test::Framing::asGiven});
  MCPHTTPTransport transport(server.url("/mcp"), {}, nullptr, nullptr, client());
  auto broken = transport.request(requestMessage(1, "tools/list"));
  ASSERT_FALSE(broken);
  // The failure is no MCPError: the client's transport failure is kept as it was, reachable
  // through passedThrough().
  EXPECT_FALSE(broken.error().mcp());
  ASSERT_TRUE(broken.error().passedThrough()->transport());

  // A token source that fails stops the request before anything is sent; its error passes through.
  MCPHTTPTransport unsigned_(
      server.url("/mcp"), {},
      [](std::stop_token) -> std::expected<std::string, MCPFailure> {
        return std::unexpected(MCPFailure(MCPError::notSignedIn()));
      },
      nullptr, client());
  EXPECT_EQ(describe(unsigned_.request(requestMessage(1, "tools/list"))), "not signed in");
  // Still the one request from the broken download; the failing token source kept the second from
  // going out.
  EXPECT_EQ(server.requestCount(), 1u);
}

// A server that forgets its sessions: "initialize" opens a new one; any other message with an unknown
// session id gets 404.
class ForgetfulServer {
 public:
  // The handler captures this and runs while the test goes on, so the state it shares with
  // forget() and forgetEverything() is read and changed under the lock.
  ForgetfulServer() {
    server.setHandler([this](const RecordedRequest& r) {
      std::lock_guard g(lock);
      // The quotes are part of the search: "notifications/initialized" does not contain
      // "initialize" with a closing quote, so the notification goes on to the session check.
      if (r.body.find("\"initialize\"") != std::string::npos) {
        current = "s-" + std::to_string(++opened);
        return Response{
            200, {{"Mcp-Session-Id", current}, {"Content-Type", "application/json"}}, {test::Piece{answerText(1)}}};
      }
      const bool isRequest = r.body.find("\"id\"") != std::string::npos;
      // Initialize has returned above and notifications pass if their session is current, so even
      // with forgetAll the handshake succeeds and only the request after it gets 404.
      if ((forgetAll && isRequest) || r.header("Mcp-Session-Id") != current)
        return Response::text(404, "Session not found");
      if (!isRequest) return Response{202, {}, {}};
      return Response::json(200, r.body.find("\"id\":7") != std::string::npos ? answerText(7) : answerText(2));
    });
  }
  void forget() {
    std::lock_guard g(lock);
    // No session was opened under this name, so ids handed out before stop matching until the next
    // initialize sets a new one.
    current = "gone";
  }
  void forgetEverything() {
    std::lock_guard g(lock);
    forgetAll = true;
  }
  HTTPServer server;
  std::mutex lock;
  std::string current;
  int opened = 0;
  bool forgetAll = false;  // every request is refused, whatever its session
};

// The transport keeps the handshake it sent. When a request with a session id gets 404, it repeats
// both handshake messages and then the request, and the caller sees only the final answer.
TEST(MCPHTTPTransport, PicksAForgottenSessionUpOnce) {
  ForgetfulServer forgetful;
  MCPHTTPTransport transport(forgetful.server.url("/mcp"), {}, nullptr, nullptr, client());
  const JSONValue initialize = requestMessage(1, "initialize");
  const JSONValue initialized = json(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_TRUE(transport.request(initialize));
  transport.setProtocolVersion("2025-06-18");
  ASSERT_TRUE(transport.notify(initialized));
  ASSERT_TRUE(transport.request(requestMessage(2, "tools/list")));

  forgetful.forget();
  EXPECT_EQ(describe(transport.request(requestMessage(7, "tools/call"))), "answer " + answerText(7));
  EXPECT_EQ(transport.sessionID(), "s-2");
  auto seen = forgetful.server.requests();
  // Three requests before the loss, then four: the refused call, initialize, initialized, and the
  // call again.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[3].header("Mcp-Session-Id"), "s-1");  // refused with 404
  EXPECT_EQ(seen[4].body, initialize.jsonString());
  // The old id must not go along with the repeated initialize, which is what opens the new
  // session.
  EXPECT_FALSE(seen[4].hasHeader("Mcp-Session-Id"));
  EXPECT_EQ(seen[5].body, initialized.jsonString());
  EXPECT_EQ(seen[5].header("Mcp-Session-Id"), "s-2");
  EXPECT_EQ(seen[6].header("Mcp-Session-Id"), "s-2");
  // The version set after the first handshake still holds for the new session; the test does not
  // set it again.
  EXPECT_EQ(seen[6].header("MCP-Protocol-Version"), "2025-06-18");

  // A server that forgets every session at once: the handshake and the request go again once, and the
  // second 404 is the answer.
  forgetful.forgetEverything();
  EXPECT_EQ(describe(transport.request(requestMessage(7, "tools/call"))), "HTTP 404: Session not found");
  // Four more than the 7 before: a 404, the two handshake messages, and the second 404. Without
  // the limit of one attempt this would go on without end, as each new session is refused in turn.
  EXPECT_EQ(forgetful.server.requestCount(), 11u);
}

// A 404 means a lost session only if the request named one. Here there is nothing to pick up, so
// one request goes out and its error text is reported.
TEST(MCPHTTPTransport, A404WithoutASessionIsReportedAsItIs) {
  HTTPServer server;
  server.respond(Response::text(404, "no such endpoint"));
  MCPHTTPTransport transport(server.url("/mcp"), {}, nullptr, nullptr, client());
  EXPECT_EQ(describe(transport.request(requestMessage(1, "initialize"))), "HTTP 404: no such endpoint");
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace quv
