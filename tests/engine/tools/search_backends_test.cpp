// The three search backends against a fake search server on loopback: the request each sends (path,
// query, headers, body), how it reads the answers, the relay's chain of gateway tools and its key.
#include "engine/tools/search_backends.h"

#include <gtest/gtest.h>

#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::RecordedRequest;
using test::Response;
using Kind = SearchFailure::Kind;

// Tests that count waits or move time pass a ManualClock; the others run on the system clock.
SearchHTTP transport(Clock& clock = Clock::system()) {
  return SearchHTTP(std::make_shared<CurlHTTPClient>(5s, SearchHTTP::maxBody + 1), clock);
}

// Returns a pointer into the results, or null when the search succeeded or failed with another
// error type. With a temporary argument the pointer is good just until the end of the full
// expression, so callers either use it at once or keep the results in a variable.
const SearchFailure* failureOf(const SearchResults& results) {
  EXPECT_FALSE(results.has_value());
  return results ? nullptr : std::get_if<SearchFailure>(&results.error());
}

TEST(BraveSearch, SendsTheQueryAndReadsWebResults) {
  HTTPServer server;
  // Entries that are not objects or lack fields still take a place in the list, as empty results,
  // and fields that are not strings read as empty. The snippet is trimmed, while title and URL
  // keep their spaces.
  server.respond(Response::json(
      200, R"({"web":{"results":[{"title":" T ","url":" u ","description":"  snip\n"},1,{},{"title":"only"},)"
           R"({"title":5,"url":null,"description":"x"}]}})"));
  const BraveSearch brave("sub-token", server.baseURL(), transport());
  const auto found = brave.search("c++ & \"rust\" = 100% ü", 7, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(
      *found,
      (std::vector<SearchResult>{
          {" T ", " u ", "snip", std::nullopt}, {}, {}, {"only", "", "", std::nullopt}, {"", "", "x", std::nullopt}}));
  const RecordedRequest request = server.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  // Spaces become %20 and a literal plus becomes %2B, so neither can be mistaken for the other; ü
  // is escaped as its two UTF-8 bytes.
  EXPECT_EQ(request.target, "/res/v1/web/search?q=c%2B%2B%20%26%20%22rust%22%20%3D%20100%25%20%C3%BC&count=7");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("X-Subscription-Token"), "sub-token");
  EXPECT_FALSE(request.header("Authorization"));
}

TEST(BraveSearch, CountsAndAnswerShapes) {
  HTTPServer server;
  // The query text selects the answer. Queries with no branch of their own, "count" and "text",
  // get a body that is not JSON.
  server.setHandler([](const RecordedRequest& r) {
    if (r.target.find("q=array") != std::string::npos) return Response::json(200, "[1]");
    if (r.target.find("q=noweb") != std::string::npos) return Response::json(200, R"({"query":{}})");
    if (r.target.find("q=webstring") != std::string::npos) return Response::json(200, R"({"web":"x"})");
    if (r.target.find("q=noresults") != std::string::npos) return Response::json(200, R"({"web":{"results":{}}})");
    if (r.target.find("q=broken") != std::string::npos)
      return Response::json(200, "{\"web\":{\"results\":[{\"title\":\"a\xFF\"}]}}");
    return Response::json(200, "not json");
  });
  const BraveSearch brave("k", server.baseURL(), transport());
  // The answers are discarded because just the count sent in each request matters. Zero and
  // negative counts turn into the default 5, and 50 is capped at 20.
  for (std::int64_t count : {0, -1, 5, 50}) (void)brave.search("count", count, {});
  std::vector<std::string> counts;
  for (const auto& r : server.requests()) counts.push_back(r.target.substr(r.target.find("count=")));
  EXPECT_EQ(counts, (std::vector<std::string>{"count=5", "count=5", "count=5", "count=20"}));

  // An answer that is not a JSON object is a failure, whether it parses or not. An object without
  // a usable result list is a successful search that found nothing.
  EXPECT_EQ(*failureOf(brave.search("array", 5, {})), (SearchFailure{"brave", Kind::network, "bad response", 0}));
  EXPECT_EQ(*failureOf(brave.search("text", 5, {})), (SearchFailure{"brave", Kind::network, "bad response", 0}));
  for (const char* empty : {"noweb", "webstring", "noresults"}) EXPECT_EQ(brave.search(empty, 5, {}), SearchResults{});
  EXPECT_EQ(brave.search("broken", 5, {})->at(0).title, "a\uFFFD");

  const BraveSearch badBase("k", "http://[bad", transport());
  // The address is rejected while the request is being built, so the failure has status 0 and not
  // an HTTP code.
  EXPECT_EQ(*failureOf(badBase.search("q", 5, {})),
            (SearchFailure{"brave", Kind::network, "build request: bad address", 0}));
}

TEST(TavilySearch, PostsTheQueryAndReadsResults) {
  HTTPServer server;
  server.respond(Response::json(200, R"({"results":[{"title":"A","url":"https://a","content":"\tca "}]})"));
  // Answers are used in the order queued: the first search gets the results, the second this 401.
  server.respond(Response::json(401, "{}"));
  const TavilySearch tavily("tv-key", server.baseURL(), transport());
  EXPECT_EQ(tavily.search("what is \"x\"", 50, {}),
            SearchResults(std::vector<SearchResult>{{"A", "https://a", "ca", std::nullopt}}));
  const RecordedRequest request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/search");
  // The body is compared as text, so key order and escaping count too. The requested 50 is capped
  // at 20, as for Brave.
  EXPECT_EQ(request.body, R"({"max_results":20,"query":"what is \"x\""})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer tv-key");
  EXPECT_EQ(*failureOf(tavily.search("q", 5, {})),
            (SearchFailure{"tavily", Kind::key, "invalid API key (HTTP 401)", 401}));
}

// The account's keys: the key of the endpoint whose address is exactly the one asked for.
struct AccountKeys {
  std::expected<std::string, ModelError> key(const std::string& baseURL) {
    // Recorded before the failure check, so a refused lookup is listed as well.
    asked.push_back(baseURL);
    if (failing) return std::unexpected(ModelError(OtherError{"account", "not signed in"}));
    // Takes what follows the last colon, the port for a server's base URL: an address ending in
    // ":4000" gives "acct-4000". A test can thus tell from the Authorization header which address
    // the key was made for.
    return "acct-" + baseURL.substr(baseURL.rfind(':') + 1);
  }
  SearchRelay::AccountKey function() {
    // The returned function holds a bare this pointer, so the AccountKeys object must outlive each
    // relay that uses it. The stop token is ignored.
    return [this](const std::string& baseURL, std::stop_token) { return key(baseURL); };
  }
  std::vector<std::string> asked;
  bool failing = false;
};

// A gateway whose search tools answer by name: status per tool, results otherwise.
struct Gateway {
  std::map<std::string, int> statuses;
  std::function<void()> onRequest;
  // The handler captures this and reads statuses at each request, so tests can change a tool's
  // status between searches. The object must stay where it was built, since a copy or move would
  // leave the handler pointing at the old one.
  Gateway() {
    server.setHandler([this](const RecordedRequest& r) {
      // Runs before the answer is made, which lets a test move its clock while a request is under
      // way.
      if (onRequest) onRequest();
      const std::string tool = r.target.substr(r.target.rfind('/') + 1);
      if (auto it = statuses.find(tool); it != statuses.end()) return Response::json(it->second, "{}");
      std::string results;
      // Sends 15 results whatever max_results the request asked for, so trimming to the wanted
      // number is left to the relay.
      for (int i = 0; i < 15; ++i) {
        results +=
            (i ? "," : "") + std::string(R"({"title":"t)") + std::to_string(i) + R"(","url":"u","snippet":" s "})";
      }
      return Response::json(200, R"({"results":[)" + results + "]}");
    });
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> list;
    for (const auto& r : server.requests()) list.push_back(r.target);
    return list;
  }
  HTTPServer server;  // last: stops serving before the members above go
};

TEST(SearchRelay, OneToolIsAskedWithTwoAttemptsAndKeepsAtMostN) {
  Gateway gateway;
  gateway.statuses["flaky"] = 429;
  // Waits between attempts are recorded on this clock, which keeps the retry case quick and lets
  // it be counted.
  ManualClock clock;
  // The trailing slash must not be doubled in the request path. The relay built further down has a
  // base already ending in /v1, which must not be repeated either.
  const SearchRelay relay(gateway.server.baseURL() + "/", std::string("fixed-key"), {"duckduckgo"}, transport(clock));
  const auto found = relay.search("q", 5, {});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 5u);
  // With one configured tool the result names no source; the last field is filled in for chains.
  EXPECT_EQ(found->at(0), (SearchResult{"t0", "u", "s", std::nullopt}));
  const RecordedRequest request = gateway.server.requests().at(0);
  EXPECT_EQ(request.target, "/v1/search/duckduckgo");
  EXPECT_EQ(request.body, R"({"max_results":5,"query":"q"})");
  EXPECT_EQ(request.header("Authorization"), "Bearer fixed-key");
  EXPECT_EQ(request.header("Content-Type"), "application/json");

  const SearchRelay flaky(gateway.server.url("/v1"), std::string("k"), {"flaky"}, transport(clock));
  EXPECT_EQ(failureOf(flaky.search("q", 5, {}))->kind, Kind::quota);
  EXPECT_EQ(gateway.targets().back(), "/v1/search/flaky");
  EXPECT_EQ(gateway.targets().size(), 3u);  // two attempts, one wait
  EXPECT_EQ(clock.sleeps().size(), 1u);
}

TEST(SearchRelay, AChainTriesToolsInTurnAndNamesTheOneThatAnswered) {
  Gateway gateway;
  // A 404 concerns this tool alone, so the chain moves on to searxng. That one answers, so
  // duckduckgo is not asked, and each result carries the name searxng.
  gateway.statuses["tavily"] = 404;
  const SearchRelay relay(gateway.server.baseURL(), std::string("k"), {"tavily", "searxng", "duckduckgo"}, transport());
  const auto found = relay.search("q", 2, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<SearchResult>{{"t0", "u", "s", "searxng"}, {"t1", "u", "s", "searxng"}}));
  EXPECT_EQ(gateway.targets(), (std::vector<std::string>{"/v1/search/tavily", "/v1/search/searxng"}));

  // When all tools fail, the message lists them in the order tried, each with its status.
  gateway.statuses = {{"tavily", 404}, {"searxng", 404}, {"duckduckgo", 404}};
  EXPECT_EQ(
      *failureOf(relay.search("q", 2, {})),
      (SearchFailure{"relay", Kind::network,
                     "no search tool answered (tavily: HTTP 404, searxng: HTTP 404, duckduckgo: HTTP 404)", 404}));

  // A single tool's 404 and 403 name the tool and what to do.
  const SearchRelay one(gateway.server.baseURL(), std::string("k"), {"tavily"}, transport());
  EXPECT_EQ(failureOf(one.search("q", 2, {}))->detail,
            "the gateway has no search tool \"tavily\" (needs LiteLLM 1.78.7+ with search_tools; or set "
            "web_search.provider to brave or tavily)");
  // The status changes between two searches of the same relay. A 403 is classed as a key failure,
  // where the 404 before it concerned a missing tool.
  gateway.statuses["tavily"] = 403;
  EXPECT_EQ(*failureOf(one.search("q", 2, {})),
            (SearchFailure{"relay", Kind::key,
                           "this key is not allowed to use search tool \"tavily\" — ask the gateway administrator "
                           "to allow it; do not retry",
                           403}));
}

TEST(SearchRelay, ARejectedKeyStopsTheChain) {
  Gateway gateway;
  // A 401 rejects the key itself, which the next tool would be sent too, so the chain ends after
  // one request and names tavily alone.
  gateway.statuses["tavily"] = 401;
  const SearchRelay fixed(gateway.server.baseURL(), std::string("k"), {"tavily", "searxng"}, transport());
  EXPECT_EQ(*failureOf(fixed.search("q", 5, {})),
            (SearchFailure{"relay", Kind::key, "no search tool answered (tavily: HTTP 401)", 401}));
  EXPECT_EQ(gateway.server.requestCount(), 1u);

  auto keys = std::make_shared<AccountKeys>();
  const SearchRelay account(gateway.server.baseURL(), keys->function(), {"tavily", "searxng"}, transport());
  const auto rejected = account.search("q", 5, {});
  ASSERT_FALSE(rejected);
  // With a key from the account, the rejection arrives as another error type than the
  // SearchFailure a fixed key gives.
  EXPECT_TRUE(std::holds_alternative<SearchError>(rejected.error()));
  EXPECT_EQ(gateway.server.requestCount(), 2u);
  // The key is looked up once for the search, by the gateway's base address and not by the tool's
  // endpoint.
  EXPECT_EQ(keys->asked, std::vector<std::string>{gateway.server.baseURL()});
  EXPECT_EQ(gateway.server.requests().back().header("Authorization"),
            "Bearer acct-" + std::to_string(gateway.server.port()));

  // The key source's own failure ends the search before any request.
  keys->failing = true;
  const auto notSignedIn = account.search("q", 5, {});
  ASSERT_FALSE(notSignedIn);
  EXPECT_EQ(std::get<ModelError>(notSignedIn.error()).describe(), "not signed in");
  // Still 2: one request from the fixed key and one from the rejected account key.
  EXPECT_EQ(gateway.server.requestCount(), 2u);
}

TEST(SearchRelay, TheChainStopsOnceItsTimeIsUp) {
  Gateway gateway;
  gateway.statuses = {{"tavily", 500}, {"searxng", 500}};
  ManualClock clock;
  // Each request uses up 31 seconds of the manual clock. After tavily's 500 the chain's time is
  // gone, so there is neither a second attempt nor a request to searxng, and the failure lists
  // just the tool that was asked.
  gateway.onRequest = [&] { clock.advance(31s); };
  const SearchRelay relay(gateway.server.baseURL(), std::string("k"), {"tavily", "searxng"}, transport(clock));
  EXPECT_EQ(*failureOf(relay.search("q", 5, {})),
            (SearchFailure{"relay", Kind::network, "no search tool answered (tavily: HTTP 500)", 500}));
  EXPECT_EQ(gateway.server.requestCount(), 1u);

  std::stop_source stop;
  // Stop is requested before the search starts, and the outcome must be a cancellation and not a
  // list of failed tools.
  stop.request_stop();
  const auto cancelled = relay.search("q", 5, stop.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(std::get<ModelError>(cancelled.error()).isCancellation());
}

TEST(SearchRelay, EndpointsAndAddressesThatAreRefused) {
  // An empty tool list selects the defaults. These first two relays are asked for endpoints but
  // not searched, so nothing is sent to the example hosts.
  const SearchRelay withSlash("https://gw.example/", std::string("k"), {}, transport());
  EXPECT_EQ(withSlash.tools, SearchRelay::defaultTools());
  EXPECT_EQ(withSlash.endpoint("duckduckgo"), "https://gw.example/v1/search/duckduckgo");
  const SearchRelay withV1("https://gw.example/api/v1", std::string("k"), {"a b/c"}, transport());
  // The slash inside the tool name is escaped, so the name stays one path segment and cannot
  // change the endpoint.
  EXPECT_EQ(withV1.endpoint("a b/c"), "https://gw.example/api/v1/search/a%20b%2Fc");

  const SearchRelay bad("not a url", std::string("k"), {"tavily"}, transport());
  EXPECT_EQ(*failureOf(bad.search("q", 5, {})),
            (SearchFailure{"relay", Kind::network, "search tool \"tavily\": bad name", 0}));

  // A gateway that answers something other than an object.
  HTTPServer server;
  // Valid JSON with HTTP 200, yet an array. The failure carries status 0, as the HTTP exchange
  // itself succeeded.
  server.respond(Response::json(200, "[]"));
  const SearchRelay arrays(server.baseURL(), std::string("k"), {"tavily"}, transport());
  EXPECT_EQ(*failureOf(arrays.search("q", 5, {})),
            (SearchFailure{"relay", Kind::network, "search tool \"tavily\": bad response", 0}));

  // The key is never sent in the clear to another machine.
  const SearchRelay plain("http://gw.example:4000", std::string("k"), {"tavily"}, transport());
  // Kept in a variable because the pointer taken from it is used in several statements below.
  const SearchResults sent = plain.search("q", 5, {});
  const SearchFailure* refused = failureOf(sent);
  ASSERT_TRUE(refused);
  // Compares the beginning alone, since the detail goes on after the endpoint address.
  EXPECT_TRUE(refused->detail.starts_with("key not sent: http://gw.example:4000/v1/search/tavily")) << refused->detail;
}

}  // namespace
}  // namespace quv
