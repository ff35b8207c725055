// The pinned exchange: its checks and candidate order with a scripted connector, and whole exchanges with
// the real connector against the scripted loopback server.
#include "engine/net/pinned_http_exchange.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

#include "engine/net/network_pinned_connector.h"
#include "engine/net/pinned_http_client.h"
#include "engine/net/pinned_test_support.h"
#include "engine/net/tls_server_name.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::Framing;
using test::HTTPServer;
using test::Piece;
using test::Response;
using test::Stall;
using Limits = HTTP1ResponseParser::Limits;

// Leaves the method at its default, which goes out as GET.
HTTPRequest get(std::string url) {
  HTTPRequest r;
  r.url = std::move(url);
  return r;
}

// ---- Scripted connections ----

struct Script {
  // The tests fill a Script by position, so the order of the three fields matters: reads, failure
  // on send, failure on receive.
  std::vector<std::string> reads;  // handed out in order; then the end of the stream
  std::optional<PinnedFailure> sendFailure;
  std::optional<PinnedFailure> readFailure;  // after the reads
};

// Shared by the connector and its connections, because an exchange owns its connection and the
// test must still read the record once that is gone.
struct Journal {
  std::mutex lock;
  std::vector<std::string> tries;  // "address:port name"
  std::string sent;
  // Counts calls of close(), not destroyed objects, so leaving the closing to a destructor would
  // show as 0.
  int closes = 0;
};

// Replays a Script without a socket. Stop tokens are ignored, so cancellation in the middle of an
// exchange is tested against the real server instead.
class ScriptedConnection final : public PinnedConnection {
 public:
  ScriptedConnection(Script script, std::shared_ptr<Journal> journal) : script_(std::move(script)), journal_(journal) {}
  std::expected<void, PinnedFailure> send(std::string_view bytes, std::stop_token) override {
    // A scripted failure comes before anything is recorded, so sent holds just the bytes that were
    // accepted.
    if (script_.sendFailure) return std::unexpected(*script_.sendFailure);
    std::lock_guard g(journal_->lock);
    journal_->sent += bytes;
    return {};
  }
  std::expected<std::optional<std::string>, PinnedFailure> receive(std::stop_token) override {
    // An empty string in reads is handed out as it is: a read without bytes, which differs from
    // the nullopt that marks the end.
    if (next_ < script_.reads.size()) return script_.reads[next_++];
    // next_ stays at the end of the reads, so further calls give the same failure, or the same
    // end, again.
    if (script_.readFailure) return std::unexpected(*script_.readFailure);
    return std::nullopt;
  }
  void close() noexcept override {
    std::lock_guard g(journal_->lock);
    ++journal_->closes;
  }

 private:
  Script script_;
  std::size_t next_ = 0;
  std::shared_ptr<Journal> journal_;
};

// Answers each address with a failure or a scripted connection; records every try.
class ScriptedConnector final : public PinnedConnector {
 public:
  // Looked up by address alone; port and name do not affect the answer but are written to the
  // journal.
  std::map<std::string, std::variant<PinnedFailure, Script>> answers;
  // Held through a pointer so that connect, which is const, can still write to it, and so that
  // each connection keeps it alive.
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> connect(std::string_view address, int port,
                                                                          const std::optional<std::string>& name,
                                                                          std::stop_token) const override {
    {
      // Recorded before the answer is looked up, so refused tries are listed too. "-" stands for
      // no server name, as with plain http.
      std::lock_guard g(journal->lock);
      journal->tries.push_back(std::string(address) + ":" + std::to_string(port) + " " + name.value_or("-"));
    }
    auto found = answers.find(std::string(address));
    // An address without an answer behaves like one where nothing listens.
    if (found == answers.end()) return std::unexpected(PinnedHTTPError::connectFailed);
    if (auto* failure = std::get_if<PinnedFailure>(&found->second)) return std::unexpected(*failure);
    // The script is copied, so a second connection to the same address starts again from its first
    // read.
    return std::make_unique<ScriptedConnection>(std::get<Script>(found->second), journal);
  }
};

const std::string okResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Shortens the calls for tests that need neither a stop token nor a clock of their own; the time
// limit is fixed at 30 seconds.
std::expected<HTTPAnswer, PinnedFailure> perform(const HTTPRequest& request, std::optional<ResolvedTarget> target,
                                                 const PinnedConnector& connector,
                                                 const TLSConfigurator& tls = SystemTLSConfigurator(),
                                                 Limits limits = Limits::standard) {
  return pinned_http_exchange::perform(request, target, connector, tls, 30, limits);
}

TEST(PinnedHTTPExchange, RefusesBeforeConnecting) {
  ScriptedConnector connector;
  // The address would answer properly, so a check that let a request through would show as a
  // success and not as some other failure.
  connector.answers.insert_or_assign("93.184.216.34", Script{{okResponse}});
  const ResolvedTarget docs{"docs.example", {"93.184.216.34"}};
  HTTPRequest badHeader = get("http://docs.example/");
  // Written out as it stands, this value would end its line and add a second header, "Injected:
  // yes".
  badHeader.headers = {{"X-A", "1\r\nInjected: yes"}};
  const SystemTLSConfigurator system;
  const UnimplementedTLS unimplemented;
  // tls is a reference, so the two configurators above must outlive the cases. In the row with
  // "docs_example" the target names the same host, which leaves the underscore in the server name
  // as the reason for refusal.
  struct Case {
    std::string what;
    HTTPRequest request;
    std::optional<ResolvedTarget> target;
    const TLSConfigurator& tls;
    PinnedHTTPError error;
  } cases[] = {
      {"no target", get("http://docs.example/"), std::nullopt, system, PinnedHTTPError::noPinnedTarget},
      {"no candidates", get("http://docs.example/"), ResolvedTarget{"docs.example", {}}, system,
       PinnedHTTPError::noPinnedTarget},
      {"another host", get("http://docs.example/"), ResolvedTarget{"evil.example", {"93.184.216.34"}}, system,
       PinnedHTTPError::targetMismatch},
      {"ftp", get("ftp://docs.example/"), docs, system, PinnedHTTPError::unsupportedScheme},
      {"bad header", badHeader, docs, system, PinnedHTTPError::invalidRequest},
      {"TLS not built", get("https://docs.example/"), docs, unimplemented, PinnedHTTPError::tlsNotImplemented},
      {"bad server name", get("https://docs_example/"), ResolvedTarget{"docs_example", {"93.184.216.34"}}, system,
       PinnedHTTPError::invalidServerName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(perform(c.request, c.target, connector, c.tls)), PinnedFailure(c.error)) << c.what;
  }
  // All cases share one connector, so this one check covers them together.
  EXPECT_TRUE(connector.journal->tries.empty());

  // The host may differ in letter case; plain http works without TLS.
  auto answer = perform(get("http://Docs.Example/"), docs, connector, UnimplementedTLS());
  ASSERT_TRUE(answer.has_value()) << answer.error().describe();
  EXPECT_EQ(answer->body, "ok");
  // One entry also shows that the refused cases added none. Port 80 comes from the http scheme,
  // and no server name is passed on.
  EXPECT_EQ(connector.journal->tries, std::vector<std::string>{"93.184.216.34:80 -"});
}

TEST(PinnedHTTPExchange, TriesTheCandidatesInOrder) {
  ScriptedConnector connector;
  connector.answers.insert_or_assign("203.0.113.1", PinnedFailure(PinnedHTTPError::connectFailed));
  // Even invalidRequest from a connector just rules out this candidate, and the next one is tried.
  connector.answers.insert_or_assign("203.0.113.2", PinnedFailure(PinnedHTTPError::invalidRequest));
  connector.answers.insert_or_assign("203.0.113.3", Script{{okResponse}});
  const ResolvedTarget target{"docs.example", {"203.0.113.1", "203.0.113.2", "203.0.113.3"}};
  auto answer = perform(get("https://docs.example:8443/a"), target, connector);
  ASSERT_TRUE(answer.has_value());
  // The connector gets the address to dial and, separately, the host from the URL as the name to
  // check the certificate against.
  EXPECT_EQ(connector.journal->tries,
            (std::vector<std::string>{"203.0.113.1:8443 docs.example", "203.0.113.2:8443 docs.example",
                                      "203.0.113.3:8443 docs.example"}));
  EXPECT_TRUE(connector.journal->sent.starts_with("GET /a HTTP/1.1\r\nHost: docs.example:8443\r\n"));
  // Two candidates failed before there was a connection, so there is one to close.
  EXPECT_EQ(connector.journal->closes, 1);

  // Now each candidate fails, the last with truncatedResponse, yet the result is connectFailed:
  // the single reasons are not passed on.
  connector.answers.insert_or_assign("203.0.113.3", PinnedFailure(PinnedHTTPError::truncatedResponse));
  EXPECT_EQ(failureOf(perform(get("https://docs.example/"), target, connector)),
            PinnedFailure(PinnedHTTPError::connectFailed));

  // A connector without TLS, or a cancellation, ends the tries at once.
  for (PinnedFailure first : {PinnedFailure(PinnedHTTPError::tlsNotImplemented), PinnedFailure(PinnedCancelled{})}) {
    ScriptedConnector stopping;
    stopping.answers.insert_or_assign("203.0.113.1", first);
    // This candidate would succeed, so getting the first failure back shows that it was not tried.
    stopping.answers.insert_or_assign("203.0.113.2", Script{{okResponse}});
    EXPECT_EQ(failureOf(perform(get("https://docs.example/"), target, stopping)), first);
    EXPECT_EQ(stopping.journal->tries.size(), 1u);
  }
}

TEST(PinnedHTTPExchange, EveryEndClosesTheConnection) {
  // In "complete", Content-Length 2 takes "ok" out of "okEXTRA" and the rest is left out of the
  // body. In "ends early", 5 bytes are promised and 2 come before the end. In "send fails" a good
  // answer lies ready, to show that a failed send is not followed by using it. An empty failure
  // means that the exchange succeeds.
  struct Case {
    std::string what;
    Script script;
    std::optional<PinnedFailure> failure;
  } cases[] = {
      {"complete", Script{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", "never read"}}, std::nullopt},
      {"empty reads are asked again", Script{{"", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "", "ok"}},
       std::nullopt},
      {"send fails", Script{{okResponse}, PinnedFailure(PinnedHTTPError::connectFailed)},
       PinnedFailure(PinnedHTTPError::connectFailed)},
      {"receive fails",
       Script{{"HTTP/1.1 200 OK\r\n"}, std::nullopt, PinnedFailure(PinnedHTTPError::truncatedResponse)},
       PinnedFailure(PinnedHTTPError::truncatedResponse)},
      {"parser fails", Script{{"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n"}},
       PinnedFailure(PinnedHTTPError::malformedResponse)},
      {"ends early", Script{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nok"}},
       PinnedFailure(PinnedHTTPError::truncatedResponse)},
      {"interim answer", Script{{"HTTP/1.1 103 Early Hints\r\n\r\n"}},
       PinnedFailure(PinnedHTTPError::informationalResponse)},
  };
  for (const auto& c : cases) {
    // A new connector for each case starts the count of closes at 0.
    ScriptedConnector connector;
    connector.answers.insert_or_assign("203.0.113.1", c.script);
    auto answer = perform(get("http://docs.example/"), ResolvedTarget{"docs.example", {"203.0.113.1"}}, connector);
    EXPECT_EQ(failureOf(answer), c.failure) << c.what;
    // The EXPECT above does not end the case when it fails, so the body is read only if there is
    // an answer.
    if (answer) {
      EXPECT_EQ(answer->body, "ok") << c.what;
    }
    // Exactly one: a connection left open and one closed twice both fail here.
    EXPECT_EQ(connector.journal->closes, 1) << c.what;
  }
}

// ---- Against the scripted server ----

class PinnedExchangeOnLoopback : public ::testing::Test {
 protected:
  HTTPServer server;
  NetworkPinnedConnector connector;

  // The URL carries the name while target() carries the address, so the name serves for the host
  // check and the Host header and need not be looked up.
  std::string url(std::string_view path) const {
    return "http://localhost:" + std::to_string(server.port()) + std::string(path);
  }
  ResolvedTarget target(std::vector<std::string> candidates = {"127.0.0.1"}) const {
    return ResolvedTarget{"localhost", std::move(candidates)};
  }
};

TEST_F(PinnedExchangeOnLoopback, WritesTheRequestAndReadsTheAnswer) {
  server.respond(
      Response{302,
               {{"Location", "/elsewhere"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"set-cookie", "c=3"}},
               {Piece{"moved"}},
               Framing::contentLength});
  // The fragment "#top" is not sent, as the target seen by the server shows, but it stays in the
  // URL of the answer.
  HTTPRequest request = get(url("/page?q=1#top"));
  // The caller's Host is dropped in favour of the one made from the URL; otherwise a request could
  // name a host that was not checked.
  request.headers = {{"Accept", "text/html"}, {"Host", "evil.example"}};
  auto answer = perform(request, target({"127.0.0.2", "localhost", "127.0.0.1"}), connector);
  ASSERT_TRUE(answer.has_value()) << answer.error().describe();
  // The redirect is handed back as it came; the single request counted below shows that it is not
  // followed.
  EXPECT_EQ(answer->response.status, 302);
  EXPECT_EQ(answer->response.url, request.url);
  // Repeated headers are joined only when spelled alike: the two "Set-Cookie" become "a=1, b=2",
  // and "set-cookie" stays on its own. The Content-Length of 5 is that of "moved".
  EXPECT_EQ(
      answer->response.headers,
      (HTTPHeaderFields{
          {"Location", "/elsewhere"}, {"Set-Cookie", "a=1, b=2"}, {"set-cookie", "c=3"}, {"Content-Length", "5"}}));
  EXPECT_EQ(answer->body, "moved");
  EXPECT_FALSE(answer->bodyTruncated);

  ASSERT_EQ(server.requestCount(), 1u);
  const auto sent = server.requests()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.target, "/page?q=1");
  // The whole list is compared, order included: the exchange's own headers come first, then the
  // caller's.
  EXPECT_EQ(sent.headers, (test::HeaderList{{"Host", "localhost:" + std::to_string(server.port())},
                                            {"User-Agent", "quv"},
                                            {"Accept-Encoding", "identity"},
                                            {"Connection", "close"},
                                            {"Accept", "text/html"}}));
}

TEST_F(PinnedExchangeOnLoopback, NoCandidateReachableIsConnectFailed) {
  EXPECT_EQ(failureOf(perform(get(url("/")), target({"127.0.0.2", "127.0.0.3", "localhost"}), connector)),
            PinnedFailure(PinnedHTTPError::connectFailed));
  // Had "localhost" been looked up, it would have led to this server, so zero connections shows
  // that it was not.
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(PinnedExchangeOnLoopback, AnswersAreFramedAsTheParserSays) {
  // A HEAD answer ends at its head whatever its Content-Length says.
  server.respond(Response{200, {{"Content-Length", "100"}}, {}, Framing::asGiven});
  HTTPRequest head = get(url("/"));
  // Lower case on purpose: the method must be recognized as HEAD all the same, or the exchange
  // would wait for 100 bytes that never come.
  head.method = "head";
  auto headAnswer = perform(head, target(), connector);
  ASSERT_TRUE(headAnswer.has_value()) << headAnswer.error().describe();
  EXPECT_EQ(headAnswer->body, "");

  // A framed body completes while the server holds the connection open.
  server.respond(Response{200, {{"Content-Length", "4"}}, {Piece{"done"}, Stall{"held"}}, Framing::asGiven});
  // Waiting for the server to close would run into the 30 second limit, so an answer here means
  // that Content-Length ended the body.
  auto held = perform(get(url("/")), target(), connector);
  ASSERT_TRUE(held.has_value()) << held.error().describe();
  EXPECT_EQ(held->body, "done");

  // A body without framing ends when the server closes.
  server.respond(Response{200, {}, {Piece{"until "}, Piece{"close"}}, Framing::close});
  EXPECT_EQ(perform(get(url("/")), target(), connector)->body, "until close");

  // A reset in the middle of the body is a truncated response.
  server.respond(Response{200, {{"Content-Length", "100"}}, {Piece{"part"}, test::Reset{}}, Framing::asGiven});
  // 100 bytes are promised and the 4 of "part" arrive, so what was read is not returned as an
  // answer.
  EXPECT_EQ(failureOf(perform(get(url("/")), target(), connector)), PinnedFailure(PinnedHTTPError::truncatedResponse));

  // A body over the limit comes back cut, without an error.
  server.respond(Response{200, {}, {test::Repeat{"0123456789", 1000}}, Framing::chunked});
  // The last number limits the body to 25 bytes, counted without the chunk framing: two runs of
  // the ten digits and then "01234".
  auto cut = perform(get(url("/")), target(), connector, SystemTLSConfigurator(), Limits{32'768, 100, 25});
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->body, "0123456789012345678901234");
}

TEST_F(PinnedExchangeOnLoopback, OverIPv6) {
  HTTPServer v6({.host = "::1"});
  v6.respond(Response::text(200, "six"));
  // The brackets belong to the URL syntax. The target's host and its candidate are written without
  // them, and the Host header has them again.
  auto answer =
      perform(get("http://[::1]:" + std::to_string(v6.port()) + "/"), ResolvedTarget{"::1", {"::1"}}, connector);
  ASSERT_TRUE(answer.has_value()) << answer.error().describe();
  EXPECT_EQ(answer->body, "six");
  EXPECT_EQ(v6.requests()[0].header("Host"), "[::1]:" + std::to_string(v6.port()));
}

TEST_F(PinnedExchangeOnLoopback, TheDeadlineEndsAnExchangeAndClosesTheConnection) {
  server.respond(Response{200, {}, {Stall{"never"}}, Framing::close});
  // Time moves only when the test advances it, so the 30 second limit is tested without waiting
  // for it.
  ManualClock clock(ManualClock::Sleeps::wait);
  auto running = std::async(std::launch::async, [&] {
    return pinned_http_exchange::perform(get(url("/")), target(), connector, SystemTLSConfigurator(), 30,
                                         Limits::standard, {}, clock);
  });
  ASSERT_TRUE(server.waitForRequests(1));
  // The exchange must have begun its sleep before the clock moves, or the advances below would not
  // count towards it.
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_EQ(clock.sleeps(), std::vector<Duration>{std::chrono::seconds(30)});
  // The result is the number of sleeps that ended: none after 29 seconds, one when the next second
  // completes the 30.
  EXPECT_EQ(clock.advance(std::chrono::seconds(29)), 0);
  // A short wait in real time, so that an exchange ending too early has a chance to show it.
  EXPECT_EQ(running.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(clock.advance(std::chrono::seconds(1)), 1);
  EXPECT_EQ(failureOf(running.get()), PinnedFailure(PinnedHTTPError::timedOut));
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST_F(PinnedExchangeOnLoopback, CancellingEndsAnExchangeAndClosesTheConnection) {
  // 5 of the 10 promised bytes come, so the exchange cannot finish by itself, whether the stop
  // arrives before or after they are read.
  server.respond(Response{200, {{"Content-Length", "10"}}, {Piece{"12345"}, Stall{"never"}}, Framing::asGiven});
  std::stop_source stop;
  auto running = std::async(std::launch::async, [&] {
    return pinned_http_exchange::perform(get(url("/")), target(), connector, SystemTLSConfigurator(), 30,
                                         Limits::standard, stop.get_token());
  });
  ASSERT_TRUE(server.waitForRequests(1));
  stop.request_stop();
  auto answer = running.get();
  ASSERT_FALSE(answer.has_value());
  // The stop must be reported as a cancellation and not as the truncated response that the missing
  // bytes would otherwise mean.
  EXPECT_TRUE(answer.error().isCancellation());
  EXPECT_TRUE(server.waitForClientClose(0));
}

TEST(PinnedHTTPClient, SendsOverTLSAndReportsFailuresByTheirText) {
  test::TestCA ca;
  // Set before the client is built, so the CA is trusted by the time a connection is made.
  test::ScopedEnv trust("SSL_CERT_FILE", ca.caCertificate().string());
  HTTPServer server({.tls = ca.serverIdentity()});
  // One answer is enough, since the two later calls are expected to end without one.
  server.respond(Response::text(200, "secure"));
  const PinnedHTTPClient client(default_pinned_connector::make(), default_tls::make(), 30,
                                Limits{32'768, 100, 1'048'577});
  EXPECT_TRUE(client.pinsConnection());
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/x";
  auto answer = client.send(get(url), ResolvedTarget{"LOCALHOST", {"127.0.0.1"}});
  ASSERT_TRUE(answer.has_value()) << answer.error().describe();
  EXPECT_EQ(answer->body, "secure");
  EXPECT_EQ(answer->response.url, url);

  // The address is the right one, but it was resolved for another host, and that alone refuses the
  // request.
  auto mismatch = client.send(get(url), ResolvedTarget{"docs.example", {"127.0.0.1"}});
  ASSERT_FALSE(mismatch.has_value());
  // The exact wording is checked, so a change to the message has to be made here as well.
  EXPECT_EQ(mismatch.error().describe(), "pinned http: the verified address belongs to another host");
  std::stop_source stopped;
  // Stopped before send is called: a token that is already stopped must also end in a
  // cancellation.
  stopped.request_stop();
  auto cancelled = client.send(get(url), ResolvedTarget{"localhost", {"127.0.0.1"}}, stopped.get_token());
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().isCancellation());
}

}  // namespace
}  // namespace quv
