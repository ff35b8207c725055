// The lookup of the newest version against a scripted update repository on loopback.
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "core/update/check/update_source.h"
#include "support/http_server.h"
#include "support/loopback_port.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv {
namespace {

using test::HTTPServer;
using test::Response;
using namespace std::chrono_literals;

// Longer than the 20 s that the cancelling thread below waits for its request, so a stop comes
// before the timeout.
constexpr auto kTimeout = 30s;

// Both helpers give the same "quv-bin" base. The flag alone sends development lookups to
// "quv-bin-dev", as the recorded request targets show.
UpdateSource releaseSource(const HTTPServer& server) { return {server.url("/repository/quv-bin/quv-mac"), false}; }
UpdateSource devSource(const HTTPServer& server) { return {server.url("/repository/quv-bin/quv-mac"), true}; }

// Folds success and failure into one string so that a table can hold either. The "version " prefix
// keeps an accepted version apart from an error text.
std::string latestError(const UpdateSource& source) {
  auto got = source.latest(kTimeout);
  if (got) return "version " + got->description();
  return got.error().message;
}

// The server gives its queued answers in order: 404 for the VERSION file, then the version at the
// folder address itself. The line break after 1.4.0 is trimmed before parsing.
TEST(UpdateLatestTest, FallsBackToThePointerWhenVersionIsMissing) {
  HTTPServer server;
  server.respond(Response::text(404, "not found"));
  server.respond(Response::text(200, "1.4.0\n"));
  auto got = releaseSource(server).latest(kTimeout);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->description(), "1.4.0");
  auto requests = server.requests();
  // Must be an ASSERT, because the lines below index into the list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/repository/quv-bin/quv-mac/release/latest/VERSION");
  EXPECT_EQ(requests[1].target, "/repository/quv-bin/quv-mac/release/latest");
}

TEST(UpdateLatestTest, DevelopmentLookupsGoToTheSiblingRepositoryAndFollowRedirects) {
  HTTPServer server;
  // The target is a bare path, so it has to be resolved against the server that sent it.
  server.respond(Response::redirect(302, "/moved/VERSION"));
  server.respond(Response::text(200, "1.5.0-dev.2"));
  auto got = devSource(server).latest(kTimeout);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->description(), "1.5.0-dev.2");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/repository/quv-bin-dev/quv-mac/dev/latest/VERSION");
  EXPECT_EQ(requests[1].target, "/moved/VERSION");
}

TEST(UpdateLatestTest, AnswersThatAreNotAVersionOfTheLineFail) {
  struct Case {
    const char* name;
    std::vector<Response> answers;
    bool dev;
    std::string expected;  // "version X" or the error text
  };
  const std::string html =
      "<!DOCTYPE html><html><head><title>Error 502 Bad Gateway</title></head><body>…</body></html>";
  // The size limit counts raw bytes before trimming: 5 + 250 = 255 is accepted, 5 + 251 = 256 is
  // refused although the trimmed text is a valid version. Quoted answers are cut after 40
  // characters, which is where the HTML page ends in "Error …", and the byte ff is shown as
  // U+FFFD. Only a 404 on VERSION leads to the second request, and a valid version of the wrong
  // line is refused.
  const Case cases[] = {
      {"both missing", {Response::text(404, ""), Response::text(404, "")}, false, "서버에 정식판이 아직 없습니다"},
      {"both missing on the development line", {Response::text(404, ""), Response::text(404, "")}, true,
       "서버에 개발판이 아직 없습니다"},
      {"pointer answering another status", {Response::text(404, ""), Response::text(403, "")}, false,
       "업데이트 서버가 403으로 답했습니다"},
      {"server error", {Response::text(500, "1.4.0")}, false, "업데이트 서버가 500으로 답했습니다"},
      {"255 bytes", {Response::text(200, "1.4.0" + std::string(250, '\n'))}, false, "version 1.4.0"},
      {"256 bytes", {Response::text(200, "1.4.0" + std::string(251, '\n'))}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (버전이 아닙니다: \"1.4.0\")"},
      {"far more than 256 bytes", {Response::text(200, "1.4.0" + std::string(100000, ' '))}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (버전이 아닙니다: \"1.4.0\")"},
      {"a release on the development line", {Response::text(200, "1.4.0\n")}, true,
       "업데이트 서버의 버전을 읽을 수 없습니다 (개발판 버전이 아닙니다: \"1.4.0\")"},
      {"a development build on the release line", {Response::text(200, "1.4.0-dev.3")}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (정식판 버전이 아닙니다: \"1.4.0-dev.3\")"},
      {"an HTML page", {Response::text(200, html, "text/html")}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (버전이 아닙니다: \"<!DOCTYPE html><html><head><title>Error …\")"},
      {"a placeholder in the answer stays as it came", {Response::text(200, "{what} {shown}")}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (버전이 아닙니다: \"{what} {shown}\")"},
      {"bytes that are not UTF-8", {Response::text(200, "1.4\xff")}, false,
       "업데이트 서버의 버전을 읽을 수 없습니다 (버전이 아닙니다: \"1.4\xef\xbf\xbd\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so its queue holds only that case's answers.
    HTTPServer server;
    for (const auto& answer : c.answers) server.respond(answer);
    EXPECT_EQ(latestError(c.dev ? devSource(server) : releaseSource(server)), c.expected);
  }
}

TEST(UpdateLatestTest, NoHopFromHttpsToPlainHttpIsRequested) {
  test::TestCA ca;
  // Makes the test CA trusted. Otherwise the TLS handshake would fail first and the redirect rule
  // would never be reached.
  test::ScopedEnv trust("SSL_CERT_FILE", ca.caCertificate().string());
  HTTPServer plain;
  // These answers are bait: they are used only if the plain hop is really requested, which the
  // zero count below rules out.
  plain.respond(Response::redirect(302, "https://127.0.0.1:1/never"));
  plain.respond(Response::text(200, "1.4.0"));
  HTTPServer secure(test::ServerOptions{.tls = ca.serverIdentity()});
  // https → http → https: the plain hop is refused before it goes out, whatever the status.
  secure.respond(Response::redirect(302, plain.url("/repository/quv-bin/quv-mac/release/latest/VERSION")));
  EXPECT_EQ(latestError(releaseSource(secure)),
            "업데이트 서버가 https에서 http로 넘기려 해서 거부했습니다. 지금 버전은 그대로입니다.");
  EXPECT_EQ(secure.requestCount(), 1u);
  EXPECT_EQ(plain.requestCount(), 0u);

  // The same server answering directly over TLS is fine.
  secure.respond(Response::text(200, "1.4.0"));
  EXPECT_EQ(latestError(releaseSource(secure)), "version 1.4.0");
}

TEST(UpdateLatestTest, TransportFailuresNameTheirCause) {
  // Nothing listens on this port, so the connection is refused and no answer arrives.
  const UpdateSource closed{"http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/r", false};
  const std::string refused = latestError(closed);
  EXPECT_TRUE(refused.starts_with("업데이트 서버에 접속하지 못했습니다 (")) << refused;
  EXPECT_TRUE(refused.ends_with(")")) << refused;
  // The cause in the brackets depends on the system, so the test asks only that it is not empty.
  EXPECT_GT(refused.size(), std::string("업데이트 서버에 접속하지 못했습니다 ()").size()) << refused;
  // Only the failures for want of an answer are connection failures.
  EXPECT_TRUE(closed.latest(kTimeout).error().isConnection());
  {
    HTTPServer failing;
    // A status 500 is still an answer, so it does not count as a connection failure.
    failing.respond(Response::text(500, ""));
    EXPECT_FALSE(releaseSource(failing).latest(kTimeout).error().isConnection());
    HTTPServer looping;
    // Redirects each request to its own target, which never ends by itself. The message starts
    // like a connection failure, yet isConnection() is false because the server did answer.
    // Callers have to use that method, not the text.
    looping.setHandler([](const test::RecordedRequest& request) { return Response::redirect(302, request.target); });
    auto loop = releaseSource(looping).latest(kTimeout);
    ASSERT_FALSE(loop.has_value());
    EXPECT_TRUE(loop.error().message.starts_with("업데이트 서버에 접속하지 못했습니다 (")) << loop.error().message;
    EXPECT_FALSE(loop.error().isConnection());
  }

  HTTPServer server;
  // The stalled body keeps the lookup waiting, so it is the stop request that ends it.
  server.respond(Response{200, {}, {test::Stall{"held"}}, test::Framing::close});
  std::stop_source stop;
  // Waits until the request has arrived, so the stop hits a lookup in progress and not one that
  // has yet to start. The thread is declared after the server and the stop source, so it is joined
  // before either is destroyed.
  std::jthread canceller([&] {
    if (server.waitForRequests(1, 20s)) stop.request_stop();
  });
  auto got = releaseSource(server).latest(kTimeout, stop.get_token());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "업데이트 서버에 접속하지 못했습니다 (cancelled)");
}

}  // namespace
}  // namespace quv
