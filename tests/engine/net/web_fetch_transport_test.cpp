// What the web fetch routes by: the system resolver, the private-address pre-check, the proxy environment,
// the route table, the routed transports, the size-limited session client that takes no redirect, and the
// pinned lookups of a session transfer (through a proxy and around it).
#include <gtest/gtest.h>

#include <atomic>

#include "engine/net/host_resolver.h"
#include "engine/net/proxy_detector.h"
#include "engine/net/routed_http_transport.h"
#include "engine/net/strict_url.h"
#include "engine/net/web_fetch_route.h"
#include "support/http_server.h"
#include "support/scoped_env.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Response;

TEST(HostResolver, SystemLookupGivesNumericTextsOnce) {
  const auto loopback = host_resolver::system("localhost");
  ASSERT_FALSE(loopback.empty());
  // Whether localhost gives the IPv4 address, the IPv6 one or both depends on the machine, so
  // neither presence nor order is asserted.
  for (const auto& address : loopback) EXPECT_TRUE(address == "127.0.0.1" || address == "::1") << address;
  // A set drops repeats, so equal sizes mean that no address came twice.
  EXPECT_EQ(std::set<std::string>(loopback.begin(), loopback.end()).size(), loopback.size());
  EXPECT_EQ(host_resolver::system("192.0.2.1"), std::vector<std::string>{"192.0.2.1"});
  EXPECT_EQ(host_resolver::system("2001:db8::1"), std::vector<std::string>{"2001:db8::1"});
  // The .invalid top-level domain is reserved and never registered, so the lookup has to come back
  // empty.
  EXPECT_TRUE(host_resolver::system("no-such-host.invalid").empty());
  EXPECT_TRUE(host_resolver::system("").empty());
}

TEST(HostResolver, ResolvesPrivateLooksUpPublicNamesOnly) {
  std::vector<std::string> asked;
  // Stands in for the system resolver and notes each host it is asked about, which lets the test
  // tell a host judged by its text from one that was looked up.
  const HostResolver resolver = [&](const std::string& host) {
    asked.push_back(host);
    if (host == "rebound.example") return std::vector<std::string>{"93.184.216.34", "127.0.0.1"};
    if (host == "linklocal.example") return std::vector<std::string>{"fe80::1%eth0"};
    if (host == "public.example") return std::vector<std::string>{"93.184.216.34", "junk"};
    return std::vector<std::string>{};
  };
  struct Case {
    std::string host;
    bool resolvesPrivate;
    bool looksUp;
  };
  const Case cases[] = {
      {"10.0.0.5", false, false},        {"localhost", false, false},     {"printer.local", false, false},
      {"203.0.113.7", false, false},     {"[2001:db8::1]", false, false}, {"rebound.example", true, true},
      {"linklocal.example", true, true}, {"public.example", false, true}, {"nowhere.example", false, true},
  };
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_EQ(host_resolver::resolvesPrivate(c.host, resolver), c.resolvesPrivate) << c.host;
    EXPECT_EQ(!asked.empty(), c.looksUp) << c.host;
  }
  // Without a resolver nothing is known to be public.
  EXPECT_TRUE(host_resolver::resolvesPrivate("public.example", nullptr));
  // A literal needs no lookup, so the missing resolver changes nothing here.
  EXPECT_FALSE(host_resolver::resolvesPrivate("10.0.0.5", nullptr));
}

TEST(ProxyDetector, ReadsTheVariablesTheSessionHonours) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool proxy;
  };
  // An empty variable counts as unset, and no_proxy alone does not make a proxy, as the last row
  // shows.
  const Case cases[] = {
      {{}, false},
      {{{"http_proxy", "http://proxy:3128"}}, true},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, false},  // libcurl ignores it for http, and so do we
      {{{"https_proxy", "http://proxy:3128"}}, true},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, true},
      {{{"all_proxy", "socks5://proxy:1080"}}, true},
      {{{"ALL_PROXY", "socks5h://proxy:1080"}}, true},
      {{{"http_proxy", ""}, {"no_proxy", "*"}}, false},
  };
  for (const Case& c : cases) {
    // The variables are read through a function, so the rows are tested without touching the
    // environment of the process.
    const bool proxy = ProxyDetector::configuredIn([&](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(proxy, c.proxy) << ::testing::PrintToString(c.environment);
  }
  EXPECT_FALSE(ProxyDetector::none().hasSystemProxy());
  // The system detector reads the real environment, so this last check needs a real variable.
  test::ScopedEnv on("https_proxy", "http://127.0.0.1:9");
  EXPECT_TRUE(ProxyDetector::system().hasSystemProxy());
}

TEST(WebFetchRoute, DecidesByVerdictProxyAndPinning) {
  const ResolvedTarget target{"docs.example", {"203.0.113.7"}};
  const ResolvedTarget::Resolution verdicts[] = {ResolvedTarget::Pinned{target}, ResolvedTarget::RefusedPrivate{},
                                                 ResolvedTarget::Unresolved{}};
  const WebFetchRoute privateRefusal{WebFetchRoute::Refuse{std::string(WebFetchRoute::resolvesPrivateText)}};
  const WebFetchRoute session{WebFetchRoute::Session{}};
  struct Case {
    std::size_t verdict;
    bool proxy;
    bool canPin;
    WebFetchRoute route;
  };
  // The first number is an index into verdicts: 0 pinned, 1 refused as private, 2 unresolved. A
  // private verdict refuses whatever the other two say. A verified target is pinned only without a
  // proxy and with a transport that can pin; otherwise the session takes it. An unresolved name is
  // refused only where it would have been pinned, since a proxy may resolve names that this
  // machine cannot.
  const Case cases[] = {
      {0, false, true, {WebFetchRoute::Pinned{target}}},
      {0, true, true, session},
      {0, false, false, session},
      {1, false, true, privateRefusal},
      {1, true, false, privateRefusal},
      {2, false, true, {WebFetchRoute::Refuse{std::string(WebFetchRoute::unresolvedText)}}},
      {2, true, true, session},
      {2, false, false, session},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(WebFetchRoute::decide(verdicts[c.verdict], c.proxy, c.canPin) == c.route)
        << c.verdict << " proxy " << c.proxy << " pin " << c.canPin;
  }
}

// Records what it was asked to send and answers 200 with its own name.
class Recorder final : public HTTPTransport {
 public:
  Recorder(std::string name, bool pins) : name_(std::move(name)), pins_(pins) {}
  bool pinsConnection() const override { return pins_; }
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, const std::optional<ResolvedTarget>& target,
                                             std::stop_token) const override {
    // An absent target is recorded as well, so a call without a target can be told from no call at
    // all.
    targets.push_back(target);
    HTTPAnswer answer;
    answer.response.status = 200;
    answer.response.url = request.url;
    answer.body = name_;
    return answer;
  }
  // Mutable because send is const in the interface and still has to record.
  mutable std::vector<std::optional<ResolvedTarget>> targets;

 private:
  std::string name_;
  bool pins_;
};

TEST(RoutedHTTPTransport, SendsVerifiedTargetsOverThePinningSideOnly) {
  const ResolvedTarget target{"docs.example", {"203.0.113.7"}};
  const HTTPRequest request{.url = "http://docs.example/"};

  auto pinned = std::make_shared<Recorder>("pinned", true);
  auto session = std::make_shared<Recorder>("session", false);
  // The first transport is the pinning side and the second the session. The routed transport
  // claims to pin only if its first side does.
  RoutedHTTPTransport routed(pinned, session);
  EXPECT_TRUE(routed.pinsConnection());
  EXPECT_EQ(routed.send(request, target)->body, "pinned");
  EXPECT_EQ(routed.send(request, std::nullopt)->body, "session");
  EXPECT_EQ(pinned->targets, (std::vector<std::optional<ResolvedTarget>>{target}));
  EXPECT_EQ(session->targets, (std::vector<std::optional<ResolvedTarget>>{std::nullopt}));

  auto notPinning = std::make_shared<Recorder>("not pinning", false);
  auto other = std::make_shared<Recorder>("session", false);
  RoutedHTTPTransport unpinned(notPinning, other);
  EXPECT_FALSE(unpinned.pinsConnection());
  // If the first side cannot pin, even a verified target goes to the session, and it arrives there
  // without the target: the session records one call with an empty optional.
  EXPECT_EQ(unpinned.send(request, target)->body, "session");
  EXPECT_TRUE(notPinning->targets.empty());
  EXPECT_EQ(other->targets, (std::vector<std::optional<ResolvedTarget>>{std::nullopt}));
}

TEST(LimitedHTTPClient, HandsBackRedirectsAndStopsAtItsByteLimit) {
  HTTPServer server;
  // The answers are queued and handed out in the order of the requests, so the sends below must
  // keep this order.
  server.respond(Response::redirect(301, "/elsewhere"));
  server.respond(Response::text(200, std::string(99, 'a')));
  server.respond(Response::text(200, std::string(300'000, 'b')));
  server.respond(Response::text(404, "missing"));
  const LimitedHTTPClient client(100, 5s);
  HTTPClientTransport transport(std::make_shared<LimitedHTTPClient>(100, 5s));
  EXPECT_FALSE(transport.pinsConnection());

  // The target lists an address that is not the server's, and the answer still comes from the
  // server: this transport does not pin, in line with pinsConnection() above.
  auto moved = transport.send(HTTPRequest{.url = server.url("/old")}, ResolvedTarget{"127.0.0.1", {"10.0.0.1"}});
  ASSERT_TRUE(moved) << moved.error().describe();
  EXPECT_EQ(moved->response.status, 301);
  EXPECT_EQ(moved->response.header("Location"), "/elsewhere");
  auto whole = client.send(HTTPRequest{.url = server.url("/short")});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body.size(), 99u);
  EXPECT_FALSE(whole->bodyTruncated);
  auto big = client.send(HTTPRequest{.url = server.url("/big")});
  ASSERT_TRUE(big);
  // Going over the limit is no error: the 300,000 bytes are cut to the first 100 and the flag
  // tells the caller. The 99 bytes before stay whole and unflagged.
  EXPECT_EQ(big->body.size(), 100u);
  EXPECT_TRUE(big->bodyTruncated);
  auto missing = client.send(HTTPRequest{.url = server.url("/missing")});
  ASSERT_TRUE(missing);
  // An HTTP error status is still an answer; the failure side of the result is not used for it.
  EXPECT_EQ(missing->response.status, 404);
  EXPECT_EQ(missing->body, "missing");
  EXPECT_EQ(server.requestCount(), 4u);  // the redirect was not followed

  std::stop_source stopped;
  // The stop is requested before the send, so the transfer has to fail from the start and not
  // merely be interrupted.
  stopped.request_stop();
  auto cancelled = client.send(HTTPRequest{.url = server.url("/never")}, stopped.get_token());
  ASSERT_FALSE(cancelled);
}

// A name no resolver knows: only pinned lookups can reach it.
constexpr std::string_view pinnedName = "pinned-host.invalid";

// The URL carries the unresolvable name and the server's port, while the target carries the
// addresses. An empty host means that the target is for the URL's own name; passing another one
// makes a target that does not match the request.
HTTPRequest pinnedRequest(const HTTPServer& server, std::vector<std::string> addresses, std::string host = {}) {
  HTTPRequest request{.url = "http://" + std::string(pinnedName) + ":" + std::to_string(server.port()) + "/page"};
  request.timeout = 5s;
  request.followRedirects = false;
  request.verifiedTarget = ResolvedTarget{host.empty() ? std::string(pinnedName) : host, std::move(addresses)};
  return request;
}

TEST(PinnedLookups, TheSessionConnectsOnlyToTheVerifiedAddresses) {
  HTTPServer server;
  server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "pinned"); });
  const LimitedHTTPClient client(1'000, 5s);

  // The first address lies in a range reserved for documentation, where no server is expected, so
  // the transfer has to move on to the second one.
  auto reached = client.send(pinnedRequest(server, {"203.0.113.250", "127.0.0.1"}));
  ASSERT_TRUE(reached) << reached.error().describe();
  EXPECT_EQ(reached->body, "pinned");
  ASSERT_EQ(server.requestCount(), 1u);
  // Pinning changes only where the connection goes; the Host header still carries the name and
  // port of the URL.
  EXPECT_EQ(server.requests()[0].header("Host"), std::string(pinnedName) + ":" + std::to_string(server.port()));

  // Addresses verified for another host pin nothing, and the name itself does not resolve.
  EXPECT_FALSE(client.send(pinnedRequest(server, {"127.0.0.1"}, "other.invalid")));
  HTTPRequest unpinned = pinnedRequest(server, {});
  unpinned.verifiedTarget.reset();
  EXPECT_FALSE(client.send(unpinned));
  // The pins stayed with their transfer: the shared lookups and connections know nothing of the name.
  ASSERT_TRUE(client.send(pinnedRequest(server, {"127.0.0.1"})));
  // The same client has just reached the server under this name. A pin kept in a shared lookup
  // cache, or a reused connection, would let this request through.
  EXPECT_FALSE(client.send(unpinned));
  // Two of the five sends were pinned to the right host and arrived; the other three never reached
  // the server.
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST(PinnedLookups, AProxyCarriesTheRequestUnlessItsSettingsSkipTheHost) {
  HTTPServer target;
  target.setHandler([](const test::RecordedRequest&) { return Response::text(200, "direct"); });
  HTTPServer proxy;
  proxy.setHandler([](const test::RecordedRequest&) { return Response::text(200, "via proxy"); });
  const LimitedHTTPClient client(1'000, 5s);
  // The variable is set after the client was built and still takes effect, so the proxy settings
  // are read when a request is sent.
  test::ScopedEnv proxyVariable("http_proxy", proxy.baseURL());

  auto viaProxy = client.send(pinnedRequest(target, {"127.0.0.1"}));
  ASSERT_TRUE(viaProxy) << viaProxy.error().describe();
  EXPECT_EQ(viaProxy->body, "via proxy");
  ASSERT_EQ(proxy.requestCount(), 1u);
  // A plain HTTP request through a proxy names the full URL in its request line. It holds the host
  // name and not the pinned address, so finding the host is left to the proxy.
  EXPECT_EQ(proxy.requests()[0].target,
            "http://" + std::string(pinnedName) + ":" + std::to_string(target.port()) + "/page");

  // Where the proxy settings leave the host out, the session resolves it itself: to the pinned address.
  test::ScopedEnv skip("no_proxy", std::string(pinnedName));
  auto direct = client.send(pinnedRequest(target, {"127.0.0.1"}));
  ASSERT_TRUE(direct) << direct.error().describe();
  EXPECT_EQ(direct->body, "direct");
  // One request on each server: the first went only to the proxy and the second only to the
  // target.
  EXPECT_EQ(target.requestCount(), 1u);
  EXPECT_EQ(proxy.requestCount(), 1u);
}

// Spellings that hide an address come out as that address: %31%32%37 decodes to 127, and
// 2130706433 is 127 * 2^24 + 1, so 127.0.0.1. An international host turns into its xn-- form,
// while the query keeps its characters. Unlike strict_url::parse, this keeps the host's letter
// case.
TEST(URLNormalized, GivesTheHostTheSessionConnectsTo) {
  EXPECT_EQ(strict_url::normalized("HTTP://Example.COM"), "http://Example.COM/");
  EXPECT_EQ(strict_url::normalized("http://%31%32%37.0.0.1/x"), "http://127.0.0.1/x");
  EXPECT_EQ(strict_url::normalized("http://2130706433/"), "http://127.0.0.1/");
  EXPECT_EQ(strict_url::normalized("http://b\u00FCcher.example/p?q=\u00FC"), "http://xn--bcher-kva.example/p?q=\u00FC");
  EXPECT_EQ(strict_url::normalized("not a url"), std::nullopt);
}

}  // namespace
}  // namespace quv
