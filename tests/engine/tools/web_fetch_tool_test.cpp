// WebFetch end to end against the loopback server, with an injected resolver: the private-address
// refusals, pinned connections (also when the resolver changes its answer), the redirect rules, the
// content-type table, the download and output cuts, and the routes taken behind a proxy.
#include "engine/tools/web_fetch_tool.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "engine/net/network_pinned_connector.h"
#include "engine/net/pinned_http_client.h"
#include "engine/net/routed_http_transport.h"
#include "engine/net/user_agent.h"
#include "engine/net/web_fetch_route.h"
#include "engine/tools/web_fetch_messages.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Response;
namespace msg = web_fetch_messages;

// Taken from a range reserved for documentation. The tool must judge it public, but no connection
// is made to it, because the connector below goes to loopback instead.
constexpr std::string_view publicAddress = "203.0.113.7";

// Connects every pinned request to the loopback server, whatever verified address it was sent to, and
// records the addresses it was asked for.
class LoopbackConnector final : public PinnedConnector {
 public:
  explicit LoopbackConnector(std::uint16_t port) : port_(port) {}
  std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> connect(std::string_view address, int,
                                                                          const std::optional<std::string>& serverName,
                                                                          std::stop_token stop) const override {
    {
      // The lock covers only the record. Its scope ends before the connection is made, so a slow
      // connect does not hold up addresses() or another connect.
      std::lock_guard g(lock);
      addresses_.emplace_back(address);
    }
    // Address and port of the request are replaced, while the server name and the stop token are
    // passed on unchanged.
    return NetworkPinnedConnector().connect("127.0.0.1", port_, serverName, stop);
  }
  std::vector<std::string> addresses() const {
    std::lock_guard g(lock);
    return addresses_;
  }

 private:
  std::uint16_t port_;
  mutable std::mutex lock;
  mutable std::vector<std::string> addresses_;
};

// A resolver with a scripted answer list per host (the last one repeats), counting its lookups.
class ScriptedResolver {
 public:
  // Replaces the host's script but leaves its lookup count, so counts add up over a whole test. It
  // writes without taking the lock, so call it only while no fetch is running.
  void answer(const std::string& host, std::vector<std::vector<std::string>> answers) { script_[host] = answers; }
  // The returned function keeps a pointer to this object and works on its live script. The
  // resolver must therefore outlive each tool that was given the function.
  HostResolver function() {
    return [this](const std::string& host) {
      std::lock_guard g(lock);
      ++lookups_[host];
      // A host without a script gets an empty entry here, which is answered as a name without
      // addresses.
      auto& answers = script_[host];
      if (answers.empty()) return std::vector<std::string>{};
      auto first = answers.front();
      // Drops the answer just given unless it is the last. A script of {A}, {B} gives A, then B
      // for each later lookup.
      if (answers.size() > 1) answers.erase(answers.begin());
      return first;
    };
  }
  int lookups(const std::string& host) {
    // The lookup may run on another thread, so the count is read under the same lock. Asking for a
    // host that was not looked up gives 0.
    std::lock_guard g(lock);
    return lookups_[host];
  }

 private:
  std::mutex lock;
  std::map<std::string, std::vector<std::vector<std::string>>> script_;
  std::map<std::string, int> lookups_;
};

// Holds what one test needs: server, resolver and a transport with a pinned route and a session
// route. The order of the members matters, since they are initialised as declared: the connector
// needs the server's port, and the transport needs the connector.
struct Rig {
  HTTPServer server;
  std::shared_ptr<LoopbackConnector> connector = std::make_shared<LoopbackConnector>(server.port());
  ScriptedResolver resolver;
  bool proxy = false;
  std::shared_ptr<const HTTPTransport> transport = std::make_shared<RoutedHTTPTransport>(
      std::make_shared<PinnedHTTPClient>(connector, std::make_shared<UnimplementedTLS>(), 5.0,
                                         HTTP1ResponseParser::Limits{32'768, 100, 1'048'577}),
      std::make_shared<HTTPClientTransport>(std::make_shared<LimitedHTTPClient>(1'048'577, 5s)));

  // Gives docs.example one public address, so tests that are not about lookups can use url()
  // without further setup.
  Rig() { resolver.answer("docs.example", {{std::string(publicAddress)}}); }

  // http://docs.example:<port><path>: a public name that the resolver verifies.
  std::string url(std::string_view path) const {
    return "http://docs.example:" + std::to_string(server.port()) + std::string(path);
  }

  ToolOutput fetch(const std::string& url, WebFetchPrivatePolicy policy = WebFetchPrivatePolicy::none,
                   std::stop_token stop = {}) {
    // Each fetch builds a new tool over the same transport and resolver. Recorded addresses and
    // lookup counts therefore add up across the fetches of a test. The proxy flag is read when the
    // detector is called, not when the rig is built.
    WebFetchTool tool(transport, resolver.function(), ProxyDetector{[this] { return proxy; }});
    ToolContext context;
    context.webFetchPrivate = policy;
    return tool.run(JSONObject{{"url", url}}, context, stop);
  }
};

// The expected value of a successful fetch. Tests compare the whole ToolOutput, so the error flag
// is checked along with the content.
ToolOutput text(std::string content) { return ToolOutput{std::move(content), false, {}}; }

TEST(WebFetchTool, SpecAndBadInput) {
  Rig rig;
  WebFetchTool tool(rig.transport, rig.resolver.function(), ProxyDetector::none());
  const ToolSpec spec = tool.spec();
  EXPECT_EQ(spec.name, "WebFetch");
  EXPECT_EQ(spec.inputSchema.jsonString(),
            R"({"properties":{"url":{"description":"The absolute http(s) URL to fetch","type":"string"}},)"
            R"("required":["url"],"type":"object"})");
  EXPECT_FALSE(tool.isReadOnly());
  // The run looks the host up before deciding, and fetches may run beside the other read-like calls.
  EXPECT_EQ(tool.target(), CallTarget::fetchedURL);
  EXPECT_TRUE(tool.parallelSafe());
  // The second value is the URL as the message shows it. It is empty if the field is missing, is
  // no string, or the input is no object; otherwise it is the given text without outer spaces, as
  // the ftp case shows.
  const std::pair<JSONValue, std::string> bad[] = {
      {JSONObject{}, ""},
      {JSONObject{{"url", 42}}, ""},
      {JSONValue("https://example.com"), ""},
      {JSONObject{{"url", " ftp://example.com/f "}}, "ftp://example.com/f"},
      {JSONObject{{"url", "file:///etc/passwd"}}, "file:///etc/passwd"},
      {JSONObject{{"url", "data:text/plain,hi"}}, "data:text/plain,hi"},
      {JSONObject{{"url", "example.com/page"}}, "example.com/page"},
      {JSONObject{{"url", "http://"}}, "http://"},
  };
  for (const auto& [input, shown] : bad) {
    EXPECT_EQ(tool.run(input, ToolContext{}, {}), ToolOutput::error(msg::unsupportedURL(shown))) << input.jsonString();
  }
  EXPECT_EQ(rig.server.requestCount(), 0u);
}

TEST(WebFetchTool, FetchesOverAConnectionPinnedToTheVerifiedAddress) {
  Rig rig;
  user_agent::setVersion("9.8.7");
  rig.server.respond(Response::text(200, "<h1>Hello</h1><p>pinned &amp; fetched</p>", "text/html; charset=utf-8"));
  // The tab and the spaces around the URL must be trimmed before it is parsed.
  EXPECT_EQ(rig.fetch("\t " + rig.url("/page") + " "), text("# Hello\n\npinned & fetched"));
  user_agent::reset();
  EXPECT_EQ(rig.connector->addresses(), std::vector<std::string>{std::string(publicAddress)});
  ASSERT_EQ(rig.server.requestCount(), 1u);
  const auto request = rig.server.requests()[0];
  EXPECT_EQ(request.target, "/page");
  // The connection goes to the checked address, yet Host still carries the name and port from the
  // URL, which a server with several sites needs to pick the right one.
  EXPECT_EQ(request.header("Host"), "docs.example:" + std::to_string(rig.server.port()));
  EXPECT_EQ(request.header("Accept"), "text/markdown, text/html;q=0.9, text/plain;q=0.8, */*;q=0.5");
  EXPECT_EQ(request.header("User-Agent"), "quv/9.8.7 (+webfetch)");
}

TEST(WebFetchTool, ARebindingResolverNeverGetsItsPrivateAnswerConnected) {
  Rig rig;
  // Public for the check, private for anyone who asks again.
  rig.resolver.answer("docs.example", {{std::string(publicAddress)}, {"10.0.0.5"}});
  rig.server.respond(Response::text(200, "public page"));
  EXPECT_EQ(rig.fetch(rig.url("/")), text("public page"));
  EXPECT_EQ(rig.connector->addresses(), std::vector<std::string>{std::string(publicAddress)});
  EXPECT_EQ(rig.resolver.lookups("docs.example"), 1);
  // A redirect on the same origin is judged again: the new answer is refused before anything connects.
  rig.resolver.answer("docs.example", {{std::string(publicAddress)}, {"10.0.0.5"}});
  rig.server.respond(Response::redirect(302, "/next"));
  EXPECT_EQ(rig.fetch(rig.url("/")), ToolOutput::error(std::string(WebFetchRoute::resolvesPrivateText)));
  // One address from each fetch's first request; the refused hop added none.
  EXPECT_EQ(rig.connector->addresses().size(), 2u);
  for (const auto& address : rig.connector->addresses()) EXPECT_EQ(address, publicAddress);
}

TEST(WebFetchTool, PrivateDestinationsNeedTheCallsPolicy) {
  Rig rig;
  rig.server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "inside"); });
  const std::string port = std::to_string(rig.server.port());
  const ToolOutput refused = ToolOutput::error(std::string(msg::privateAddress));
  using P = WebFetchPrivatePolicy;
  for (const std::string& url : {"http://127.0.0.1:" + port + "/", "http://localhost:" + port + "/x",
                                 "http://LOCALHOST:" + port, "http://[::1]:" + port + "/", "http://0x7f.1:" + port,
                                 std::string("http://printer.local/"), std::string("http://intranet/")}) {
    EXPECT_EQ(rig.fetch(url, P::none), refused) << url;
  }
  EXPECT_EQ(rig.server.requestCount(), 0u);
  // Approved or in bypass mode they go over the session client, without any lookup.
  EXPECT_EQ(rig.fetch("http://127.0.0.1:" + port + "/", P::approved), text("inside"));
  EXPECT_EQ(rig.fetch("http://localhost:" + port + "/", P::bypass), text("inside"));
  // The server did answer both calls, so an empty list shows that they did not take the pinned
  // route.
  EXPECT_TRUE(rig.connector->addresses().empty());
  EXPECT_EQ(rig.resolver.lookups("localhost"), 0);

  // A public name with one private answer: refused unless this very call was approved.
  rig.resolver.answer("mixed.example", {{std::string(publicAddress), "192.168.1.10"}});
  const std::string mixed = "http://mixed.example:" + port + "/";
  const ToolOutput resolvesPrivate = ToolOutput::error(std::string(WebFetchRoute::resolvesPrivateText));
  EXPECT_EQ(rig.fetch(mixed, P::none), resolvesPrivate);
  // Bypass opens private hosts that the URL itself names, as with localhost above. It does not
  // cover a public name that turns out to resolve to a private address, even if only one of its
  // addresses is private.
  EXPECT_EQ(rig.fetch(mixed, P::bypass), resolvesPrivate);
  EXPECT_EQ(rig.resolver.lookups("mixed.example"), 2);
  // A name without any address, going direct, is refused.
  EXPECT_EQ(rig.fetch("http://nowhere.example/"), ToolOutput::error(std::string(WebFetchRoute::unresolvedText)));
  // All refusals above came before any pinned connection was tried.
  EXPECT_TRUE(rig.connector->addresses().empty());
}

TEST(WebFetchTool, RedirectRules) {
  Rig rig;
  const std::string port = std::to_string(rig.server.port());
  // Five same-origin redirects, a relative one among them, then the page.
  rig.server.respond(Response::redirect(301, rig.url("/1")));
  rig.server.respond(Response::redirect(302, "/2"));
  // A relative target is resolved against the current URL, not the first one: from "/2" it gives
  // "/3", while from "/a/b" it would give "/a/3".
  rig.server.respond(Response::redirect(303, "3"));
  // There is nothing above the root, so "../4?x=1" seen from "/3" becomes "/4?x=1", with its query
  // kept.
  rig.server.respond(Response::redirect(307, "../4?x=1"));
  // A target starting with // takes over only the scheme. Host and port are the same here, so it
  // is still the same origin and is followed.
  rig.server.respond(Response::redirect(308, "//docs.example:" + port + "/5"));
  rig.server.respond(Response::text(200, "landed"));
  EXPECT_EQ(rig.fetch(rig.url("/a/b")), text("landed"));
  std::vector<std::string> targets;
  for (const auto& r : rig.server.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/a/b", "/1", "/2", "/3", "/4?x=1", "/5"}));
  EXPECT_EQ(rig.resolver.lookups("docs.example"), 6);  // every hop judged again

  // A sixth redirect is one too many.
  for (int i = 0; i < 6; ++i) rig.server.respond(Response::redirect(302, "/again"));
  // The first request and the five redirects that are followed use up all six answers, so none is
  // left over for the cases below.
  EXPECT_EQ(rig.fetch(rig.url("/")), ToolOutput::error(msg::tooManyRedirects(5)));

  const std::string here = rig.url("/here");
  struct Case {
    Response response;
    WebFetchPrivatePolicy policy;
    ToolOutput output;
  };
  const Case cases[] = {
      {Response{304, {}, {}}, WebFetchPrivatePolicy::none, ToolOutput::error(msg::noLocation(here, 304))},
      {Response{302, {{"Location", ""}}, {}}, WebFetchPrivatePolicy::none,
       ToolOutput::error(msg::noLocation(here, 302))},
      {Response::redirect(302, "ftp://files.example/x"), WebFetchPrivatePolicy::none,
       ToolOutput::error(msg::unsupportedRedirect("ftp://files.example/x"))},
      // Another port, another host, a downgrade: reported, not followed, not an error.
      {Response::redirect(301, "http://docs.example:1/"), WebFetchPrivatePolicy::none,
       text(msg::otherHost(here, "http://docs.example:1/"))},
      {Response::redirect(301, "https://other.example/p"), WebFetchPrivatePolicy::none,
       text(msg::otherHost(here, "https://other.example/p"))},
      // To a private host: refused, unless the call may reach private addresses.
      {Response::redirect(302, "http://10.0.0.5/admin"), WebFetchPrivatePolicy::none,
       ToolOutput::error(std::string(msg::privateRedirect))},
      {Response::redirect(302, "http://10.0.0.5/admin"), WebFetchPrivatePolicy::bypass,
       text(msg::otherHost(here, "http://10.0.0.5/admin"))},
  };
  for (const Case& c : cases) {
    rig.server.respond(c.response);
    EXPECT_EQ(rig.fetch(here, c.policy), c.output) << c.output.content;
  }
}

TEST(WebFetchTool, DownloadAndOutputCuts) {
  Rig rig;
  const std::size_t cap = WebFetchTool::downloadCap;
  // The limit is inclusive: a body of exactly cap bytes is accepted and then cut for output, while
  // one byte more is an error.
  rig.server.respond(Response::text(200, std::string(cap, 'a')));
  rig.server.respond(Response::text(200, std::string(cap + 1, 'a')));
  // Over the limit and a 404 at once: the size error must win. The small 404 that follows shows
  // the plain status message.
  rig.server.respond(Response::text(404, std::string(3 * cap, 'x')));
  rig.server.respond(Response::text(404, "not here"));
  const ToolOutput whole = rig.fetch(rig.url("/exact"));
  EXPECT_FALSE(whole.isError);
  // The download limit and the output limit are separate. The notice counts what was dropped, cap
  // - 50'000, followed by the limit itself.
  EXPECT_EQ(whole.content, std::string(50'000, 'a') + msg::truncated(cap - 50'000, 50'000));
  EXPECT_EQ(rig.fetch(rig.url("/over")), ToolOutput::error(msg::tooLarge(cap)));
  EXPECT_EQ(rig.fetch(rig.url("/huge-404")), ToolOutput::error(msg::tooLarge(cap)));
  EXPECT_EQ(rig.fetch(rig.url("/small-404")), ToolOutput::error(msg::httpStatus(rig.url("/small-404"), 404)));
  // The session client is cut the same way.
  rig.server.respond(Response::text(200, std::string(cap + 1, 'a')));
  EXPECT_EQ(rig.fetch("http://127.0.0.1:" + std::to_string(rig.server.port()) + "/", WebFetchPrivatePolicy::approved),
            ToolOutput::error(msg::tooLarge(cap)));

  // 50,000 characters are kept, a letter with its combining mark counting once.
  const std::string accented = "e\u0301";
  // Each accented letter is two code points and three bytes in UTF-8, so this page has 150,003
  // bytes. That one character is reported as cut shows that neither bytes nor code points are
  // counted.
  std::string page;
  for (int i = 0; i < 50'001; ++i) page += accented;
  std::string kept;
  for (int i = 0; i < 50'000; ++i) kept += accented;
  EXPECT_EQ(WebFetchTool::cut(page),
            kept + "\n\n[truncated: 1 more characters — the page is over the 50000-character limit]");
  // Exactly at the limit the text comes back unchanged, without a notice.
  EXPECT_EQ(WebFetchTool::cut(kept), kept);
}

TEST(WebFetchTool, ContentTypes) {
  struct Case {
    std::optional<std::string> contentType;
    std::string body;
    ToolOutput output;
  };
  // The type is compared without its parameters, outer spaces or letter case, and a missing or
  // empty one is treated as plain text. The charset is not applied: C3 A9 labelled iso-8859-1 is
  // still read as UTF-8 and gives one letter, and an invalid byte becomes U+FFFD. Only listed
  // types pass, so application/ld+json is refused although application/json is accepted, and the
  // error names the type without its parameters.
  const Case cases[] = {
      {"text/html; charset=iso-8859-1", "<p>caf\xC3\xA9</p>", text("caf\u00E9")},
      {"APPLICATION/XHTML+XML", "<b>x</b>", text("**x**")},
      {std::nullopt, "<b>raw</b>", text("<b>raw</b>")},
      {";;", "plain", text("plain")},
      {" ; charset=utf-8", "empty type", text("empty type")},
      {"Text/Plain", "bad \xFF byte", text("bad \uFFFD byte")},
      {"text/markdown", "# md", text("# md")},
      {"text/x-markdown", "x", text("x")},
      {"text/csv", "a,b", text("a,b")},
      {"application/json", "{\"a\":1}", text("{\"a\":1}")},
      {"application/xml", "<a/>", text("<a/>")},
      {"text/xml", "<a/>", text("<a/>")},
      {"application/x-yaml", "a: 1", text("a: 1")},
      {"application/yaml", "a: 1", text("a: 1")},
      {"text/yaml", "a: 1", text("a: 1")},
      {"application/ld+json", "{}", ToolOutput::error(msg::unsupportedType("application/ld+json"))},
      {"application/pdf", "%PDF", ToolOutput::error(msg::unsupportedType("application/pdf"))},
      {"image/png; q=1", "", ToolOutput::error(msg::unsupportedType("image/png"))},
      {"text/javascript", "x()", ToolOutput::error(msg::unsupportedType("text/javascript"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebFetchTool::render(c.contentType, c.body), c.output) << c.contentType.value_or("(none)");
  }
  // And through the wire: the header as the server sent it.
  Rig rig;
  // Header name and type are both in unusual case, so the lookup of the header must ignore case as
  // well as the comparison of the type.
  rig.server.respond(Response{200, {{"content-type", "TEXT/HTML"}}, {test::Piece{"<i>wire</i>"}}});
  rig.server.respond(Response{200, {}, {test::Piece{"no type"}}});
  EXPECT_EQ(rig.fetch(rig.url("/")), text("*wire*"));
  EXPECT_EQ(rig.fetch(rig.url("/")), text("no type"));
}

TEST(WebFetchTool, AnApprovedCallLooksNothingUp) {
  Rig rig;
  // An approved call goes over the session; nothing is looked up.
  rig.server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "ok"); });
  WebFetchTool tool(rig.transport, rig.resolver.function(), ProxyDetector::none());
  ToolContext approved;
  approved.webFetchPrivate = WebFetchPrivatePolicy::approved;
  // The scripted answer is private, so the call would have something to trip over if it did look
  // the name up.
  rig.resolver.answer("approved.example", {{"10.9.9.9"}});
  auto out = tool.run(JSONObject{{"url", "http://approved.example:1/"}}, approved, {});
  EXPECT_TRUE(out.isError);  // sent over the session, which cannot resolve the name
  EXPECT_EQ(rig.resolver.lookups("approved.example"), 0);
  EXPECT_TRUE(rig.connector->addresses().empty());
}

// Records what the tool hands to its transport, answering 200 "ok".
class RecordingTransport final : public HTTPTransport {
 public:
  // Sets what pinsConnection reports, which lets a test choose whether the tool may hand its
  // checked addresses to the transport.
  explicit RecordingTransport(bool pins) : pins_(pins) {}
  bool pinsConnection() const override { return pins_; }
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, const std::optional<ResolvedTarget>& target,
                                             std::stop_token) const override {
    std::lock_guard g(lock);
    // Both values are copied, because the references are good only for the duration of the call
    // and the tests read them later.
    sent.push_back({request, target});
    HTTPAnswer answer;
    // The final URL equals the requested one and the status is 200, so the tool sees no redirect
    // and sends once per run.
    answer.response = HTTPResponse{200, {{"Content-Type", "text/plain"}}, request.url};
    answer.body = "ok";
    return answer;
  }
  struct Sent {
    HTTPRequest request;
    std::optional<ResolvedTarget> target;
  };
  mutable std::mutex lock;
  mutable std::vector<Sent> sent;

 private:
  bool pins_;
};

TEST(WebFetchTool, BehindAProxyTheSessionKeepsTheVerifiedAddresses) {
  ScriptedResolver resolver;
  resolver.answer("docs.example", {{std::string(publicAddress), "2001:db8::7"}});
  resolver.answer("private.example", {{"10.0.0.5"}});
  const ResolvedTarget verified{"docs.example", {std::string(publicAddress), "2001:db8::7"}};
  struct Case {
    bool proxy;
    bool pins;
    std::string url;
    std::optional<ResolvedTarget> target;
    // Compared with the request's verifiedTarget, while the field above is compared with the
    // separate target argument of send.
    std::optional<ResolvedTarget> sessionPins;
    bool sent;
  };
  // Checked addresses travel in one of two places. Without a proxy and with a pinning transport
  // they are the target; with a proxy, or a transport that cannot pin, they go inside the request.
  // A name without addresses is still sent behind a proxy, with nothing to pin, although going
  // direct it is refused. A private answer is refused even behind a proxy, and an address written
  // in the URL needs no pins.
  const Case cases[] = {
      {false, true, "http://docs.example/", verified, std::nullopt, true},
      {true, true, "http://docs.example/", std::nullopt, verified, true},
      {false, false, "http://docs.example/", std::nullopt, verified, true},
      {true, true, "http://nowhere.example/", std::nullopt, std::nullopt, true},
      {true, true, "http://private.example/", std::nullopt, std::nullopt, false},
      {true, true, "http://203.0.113.9/", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    auto transport = std::make_shared<RecordingTransport>(c.pins);
    WebFetchTool tool(transport, resolver.function(), ProxyDetector{[&] { return c.proxy; }});
    const ToolOutput out = tool.run(JSONObject{{"url", c.url}}, ToolContext{}, {});
    // This must be an ASSERT, since sent[0] is read below and does not exist if nothing was sent.
    ASSERT_EQ(transport->sent.size(), c.sent ? 1u : 0u) << c.url;
    if (!c.sent) {
      EXPECT_EQ(out, ToolOutput::error(std::string(WebFetchRoute::resolvesPrivateText)));
      continue;
    }
    EXPECT_EQ(out, text("ok"));
    EXPECT_EQ(transport->sent[0].target, c.target) << c.url << " proxy " << c.proxy;
    EXPECT_EQ(transport->sent[0].request.verifiedTarget, c.sessionPins) << c.url << " proxy " << c.proxy;
  }
}

TEST(WebFetchTool, SendFailuresAndCancellation) {
  Rig rig;
  HTTPServer closed;
  const std::string port = std::to_string(closed.port());
  closed.stop();
  const std::string url = "http://127.0.0.1:" + port + "/";
  // Approval is needed to get as far as the connection; without it the loopback URL would be
  // refused before anything is sent.
  const ToolOutput failed = rig.fetch(url, WebFetchPrivatePolicy::approved);
  EXPECT_TRUE(failed.isError);
  EXPECT_TRUE(failed.content.starts_with(url + ": ")) << failed.content;

  // The pinned client's own failure text.
  auto refusing = std::make_shared<RoutedHTTPTransport>(
      std::make_shared<PinnedHTTPClient>(std::make_shared<NetworkPinnedConnector>(),
                                         std::make_shared<UnimplementedTLS>(), 5.0, HTTP1ResponseParser::Limits{}),
      std::make_shared<HTTPClientTransport>(WebFetchTool::sharedClient()));
  ScriptedResolver resolver;
  // The address has to pass the public check, or the request would be refused before it reached
  // the pinned client. The https URL then makes that client fail by itself.
  resolver.answer("docs.example", {{"192.0.2.1"}});
  WebFetchTool pinnedTLS(refusing, resolver.function(), ProxyDetector::none());
  const ToolOutput tls = pinnedTLS.run(JSONObject{{"url", "https://docs.example/"}}, ToolContext{}, {});
  EXPECT_TRUE(tls.isError);
  // The text joins the URL, as for the session failure above, with the pinned client's own prefix.
  EXPECT_TRUE(tls.content.starts_with("https://docs.example/: pinned http: ")) << tls.content;

  std::stop_source stop;
  // The stop is requested before the fetch starts, so the result must be the cancellation text
  // even though the server has a page ready.
  stop.request_stop();
  rig.server.respond(Response::text(200, "never"));
  EXPECT_EQ(rig.fetch(rig.url("/"), WebFetchPrivatePolicy::none, stop.get_token()),
            ToolOutput::error(std::string(msg::cancelled)));
}

TEST(WebFetchTool, ResolvesPrivateForTheAgentLoop) {
  ScriptedResolver resolver;
  resolver.answer("loop.example", {{"127.0.0.1"}});
  EXPECT_TRUE(host_resolver::resolvesPrivate("loop.example", resolver.function()));
  // False does not mean that the host is public. A literal address and localhost are private by
  // their spelling, which needs no lookup; this function reports only names whose lookup gives a
  // private address.
  EXPECT_FALSE(host_resolver::resolvesPrivate("10.0.0.5", resolver.function()));
  EXPECT_FALSE(host_resolver::resolvesPrivate("localhost", resolver.function()));
  EXPECT_EQ(resolver.lookups("localhost"), 0);
}

TEST(WebFetchTool, TheStandardToolSharesOneTransport) {
  // Compares the pointers, so both calls must return the same object and not merely equal ones.
  EXPECT_EQ(WebFetchTool::defaultTransport(), WebFetchTool::defaultTransport());
  EXPECT_TRUE(WebFetchTool::defaultTransport()->pinsConnection());
  EXPECT_EQ(WebFetchTool::standard()->transport, WebFetchTool::defaultTransport());
  // A client that is no transport gets carried by one.
  auto overClient =
      WebFetchTool::overClient(std::make_shared<CurlHTTPClient>(5s), nullptr, ProxyDetector::none());
  // A plain client cannot be told which address to connect to, so the transport around it must say
  // that it does not pin. Nothing is fetched here, so the missing resolver is not used.
  EXPECT_FALSE(overClient->transport->pinsConnection());
}

}  // namespace
}  // namespace quv
