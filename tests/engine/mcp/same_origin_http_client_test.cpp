// The MCP servers' HTTP client against the scripted loopback server, in plain HTTP and TLS: redirects only
// within the origin and at most ten, the answer's ceiling, cancellation and the public-key pin.
#include "engine/mcp/same_origin_http_client.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <thread>

#include "engine/mcp/mcp_error.h"
#include "engine/mcp/tls_pin.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Response;

constexpr std::size_t MiB = 1024 * 1024;
// The host, scheme and port cases below share this text. It is compared exactly, so a change of
// the client's wording has to be made here too.
constexpr const char* originText =
    "redirect to another origin refused: the sign-in and configured headers are only sent to the configured server";

// The request most tests send. Its body and its headers are there to be looked for after a
// redirect: the body shows whether a hop repeated or dropped it, and the Authorization value
// whether the token went along.
HTTPRequest post(std::string url) {
  HTTPRequest request{.url = std::move(url), .method = "POST", .body = R"({"jsonrpc":"2.0"})"};
  request.setHeader("Authorization", "Bearer secret");
  request.setHeader("Content-Type", "application/json");
  return request;
}

// The text of a refusal as the MCP transport reads it back.
std::string refusalText(const std::expected<HTTPAnswer, ModelError>& answer) {
  // An unexpected success becomes text as well, so a comparison fails with the status in view
  // instead of reading an error that is not there.
  if (answer) return "answered " + std::to_string(answer->response.status);
  MCPFailure failure = mcp_failure::fromHTTP(answer.error());
  // The prefix keeps an error that did not become an MCP failure from matching an expected
  // refusal, even if both had the same words.
  return failure.mcp() ? failure.describe() : "passed through: " + failure.describe();
}

// Computes the pin from the identity's PEM file with the same function the engine offers. A key
// without a pin gives "", which is also what these tests pass to a client that should not pin at
// all.
std::string pinOf(const test::TLSIdentity& identity) {
  FILE* file = std::fopen(identity.certificate.c_str(), "r");
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  auto pin = tls_pin::certificateFingerprint(certificate);
  X509_free(certificate);
  return pin.value_or("");
}

// Each path makes the scripted server answer in one way, and the table gives what the caller must
// see in the end. A followed redirect is judged by the echo of the last request, a refused one by
// its text.
TEST(SameOriginHTTPClient, FollowsRedirectsOnlyWithinTheOrigin) {
  HTTPServer server;
  // Same machine but another port, hence another origin. It gets no handler because no request may
  // arrive; its request count is checked at the end.
  HTTPServer otherPort;
  const std::string here = server.baseURL();
  const std::string port = std::to_string(server.port());
  server.setHandler([&](const test::RecordedRequest& r) {
    if (r.target == "/302") return Response::redirect(302, "/end");
    if (r.target == "/303") return Response::redirect(303, here + "/end");
    if (r.target == "/307") return Response::redirect(307, "/end");
    if (r.target == "/308") return Response::redirect(308, "/end");
    // The relative address is resolved against the path that answered: "../end?x=1" seen from
    // /dir/relative becomes /end?x=1.
    if (r.target == "/dir/relative") return Response::redirect(301, "../end?x=1");
    // The port is the same and the name leads to the same machine, so only the host's spelling
    // differs. That alone must make it another origin.
    if (r.target == "/host") return Response::redirect(302, "http://localhost:" + port + "/end");
    if (r.target == "/scheme") return Response::redirect(307, "https://127.0.0.1:" + port + "/end");
    if (r.target == "/port") return Response::redirect(302, otherPort.url("/end"));
    if (r.target == "/nolocation") return Response{302, {}, {}};
    // The bracket of the IPv6 address is never closed, so there is a Location header but no URL to
    // be had from it.
    if (r.target == "/badlocation") return Response::redirect(302, "http://[::1");
    // A 304 is in the 3xx range without being a redirect, so it has to come back as the answer
    // even though it carries a Location.
    if (r.target == "/304") return Response{304, {{"Location", "/end"}}, {}};
    if (r.target.starts_with("/hop/")) {
      // The number after "/hop/" is how many redirects are still to come. /hop/10 is redirected
      // ten times and ends at /hop/0 with the 200 below, while /hop/11 would need an eleventh.
      int left = std::stoi(r.target.substr(5));
      if (left > 0) return Response::redirect(302, "/hop/" + std::to_string(left - 1));
    }
    // Echoes what really arrived, which makes a changed method or a lost body visible in the
    // answer.
    return Response::text(200, r.method + " " + r.target + " body=" + r.body);
  });
  SameOriginHTTPClient client(MiB, 10, true, "");

  // After 301, 302 and 303 the POST goes on as a GET without its body; 307 and 308 repeat method
  // and body unchanged.
  const struct {
    std::string path;
    std::string outcome;
  } cases[] = {
      {"/302", "POST->GET /end body="},
      {"/303", "POST->GET /end body="},
      {"/307", R"(POST->POST /end body={"jsonrpc":"2.0"})"},
      {"/308", R"(POST->POST /end body={"jsonrpc":"2.0"})"},
      {"/dir/relative", "POST->GET /end?x=1 body="},
      {"/304", "304"},
      {"/hop/10", "POST->GET /hop/0 body="},
      {"/host", originText},
      {"/scheme", originText},
      {"/port", originText},
      {"/nolocation", "redirect without a usable address (HTTP 302)"},
      {"/badlocation", "redirect without a usable address (HTTP 302)"},
      {"/hop/11", "stopped after 10 redirects"},
  };
  for (const auto& c : cases) {
    auto answer = client.send(post(server.url(c.path)));
    std::string outcome;
    if (answer && answer->response.status == 200) {
      // The prefix only names the method first sent; the one after the arrow comes from the
      // server's echo.
      outcome = "POST->" + answer->body;
    } else if (answer) {
      outcome = std::to_string(answer->response.status);
    } else {
      outcome = refusalText(answer);
    }
    EXPECT_EQ(outcome, c.outcome) << c.path;
  }
  // Nothing ever reached the other origins, and every followed request kept its headers, token included.
  EXPECT_EQ(otherPort.requestCount(), 0u);
  // The list holds the first requests as well as the followed ones. A request sent to localhost
  // would land on this very server and escape the count of the other one, so it is looked for by
  // its Host header.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer secret") << request.target;
    EXPECT_NE(request.header("Host"), "localhost:" + port);
  }
}

// With the third argument false the 301 itself is returned, its Location unresolved, and the
// single request shows that the target was not fetched.
TEST(SameOriginHTTPClient, WithoutFollowingARedirectIsTheAnswer) {
  HTTPServer server;
  server.respond(Response::redirect(301, "/elsewhere"));
  SameOriginHTTPClient client(MiB, 10, false, "");
  auto answer = client.send(post(server.url("/moved")));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->response.status, 301);
  EXPECT_EQ(answer->response.header("Location"), "/elsewhere");
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(SameOriginHTTPClient, RefusesAnAnswerPastItsCeilingAndClosesTheConnection) {
  HTTPServer server;
  const std::size_t ceiling = 32 * MiB;
  // Answers are scripted in the order of the calls below: exactly 32 MiB, one byte more, and 40
  // MiB in chunks. The chunked one announces no total length, so the client can only find the
  // excess by counting what arrives.
  server.respond(Response{200, {}, {test::Repeat{std::string(MiB, 'a'), 32}}});
  server.respond(Response{200, {}, {test::Repeat{std::string(MiB, 'a'), 32}, test::Piece{"a"}}});
  server.respond(Response{200, {}, {test::Repeat{std::string(MiB, 'a'), 40}}, test::Framing::chunked});
  SameOriginHTTPClient client(ceiling, 30, true, "");

  // The ceiling is inclusive: a body of exactly that size is delivered whole.
  auto exact = client.send(post(server.url("/exact")));
  ASSERT_TRUE(exact) << exact.error().describe();
  EXPECT_EQ(exact->body.size(), ceiling);
  for (const char* path : {"/one-more", "/chunked"}) {
    auto over = client.send(post(server.url(path)));
    EXPECT_EQ(refusalText(over), "the answer is larger than 32 MiB") << path;
  }
  // Index 0 belongs to the accepted answer; 1 and 2 are the refused ones. Refusing has to close
  // the connection too, or the server would go on sending a body nobody takes.
  EXPECT_TRUE(server.waitForClientClose(1));
  EXPECT_TRUE(server.waitForClientClose(2));

  // A ceiling of 1.5 MiB is 1572864 bytes, and the refusal names it in whole MiB, rounded down to
  // 1. The answer of 2 MiB is past it either way.
  SameOriginHTTPClient small(MiB + MiB / 2, 30, true, "");
  server.respond(Response{200, {}, {test::Repeat{std::string(MiB, 'a'), 2}}});
  EXPECT_EQ(refusalText(small.send(post(server.url("/x")))), "the answer is larger than 1 MiB");
}

TEST(SameOriginHTTPClient, ACancelEndsTheCallAtOnce) {
  HTTPServer server;
  // Chunked framing leaves the answer unfinished after "start", so the call is still reading when
  // the stop comes.
  server.respond(Response{200, {}, {test::Piece{"start"}, test::Stall{"never"}}, test::Framing::chunked});
  SameOriginHTTPClient client(MiB, 300, true, "");
  std::stop_source stop;
  // Waiting for the request first makes sure the stop meets a running transfer and not a call that
  // has yet to begin. The thread is declared after the server and the stop source it refers to, so
  // it is joined before they are destroyed.
  std::jthread canceller([&] {
    server.waitForRequests(1);
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto answer = client.send(post(server.url("/slow")), stop.get_token());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(mcp_failure::fromHTTP(answer.error()).isCancellation()) << answer.error().describe();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Returning early is not enough: the abandoned transfer must also let go of its connection.
  EXPECT_TRUE(server.waitForClientClose(0));

  // A scheme other than HTTP ends as a provider error about the response, not as a cancellation or
  // a transport failure.
  auto notHTTP = client.send(HTTPRequest{.url = "ftp://127.0.0.1/x"});
  ASSERT_FALSE(notHTTP);
  EXPECT_EQ(notHTTP.error(), ModelError(ProviderError::invalidResponse("not an HTTP response")));
}

class PinnedServers : public ::testing::Test {
 protected:
  test::TestCA ca;
};

TEST_F(PinnedServers, APinReplacesTheChainAndNameChecks) {
  // A certificate nobody vouches for, for a name that is not the address dialled.
  auto stranger = ca.selfSigned("mcp.example", {"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"});
  HTTPServer server(test::ServerOptions{.tls = stranger});
  server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "pinned"); });
  // The trusted authority did not sign the self-signed certificate, so the ordinary checks would
  // refuse this server. Only the pin can let the first two calls through.
  test::ScopedEnv trust("SSL_CERT_FILE", ca.caCertificate().string());
  const std::string pin = pinOf(stranger);

  auto right = SameOriginHTTPClient(MiB, 10, true, pin).send(post(server.url("/mcp")));
  ASSERT_TRUE(right) << right.error().describe();
  EXPECT_EQ(right->body, "pinned");
  auto again = SameOriginHTTPClient(MiB, 10, true, pin).send(post(server.url("/mcp")));
  ASSERT_TRUE(again);

  // The fingerprint of any text has the form of a pin, so this one is refused for not matching and
  // not for being malformed.
  const std::string wrongPin = tls_pin::fingerprint("another key");
  auto wrong = SameOriginHTTPClient(MiB, 10, true, wrongPin).send(post(server.url("/mcp")));
  // The refusal names the pin of the key the server really showed.
  EXPECT_EQ(refusalText(wrong), "server certificate key does not match tls_pin_sha256: the server sent " + pin);

  // Without a pin the usual checks apply, also after pinned requests reached the same server.
  auto unpinned = SameOriginHTTPClient(MiB, 10, true, "").send(post(server.url("/mcp")));
  ASSERT_FALSE(unpinned);
  ASSERT_TRUE(unpinned.error().transport()) << unpinned.error().describe();
  EXPECT_EQ(unpinned.error().transport()->kind, TransportFailure::Kind::connection);

  // Every pinned request checked the key on a handshake of its own.
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(server.connectionCount(), 4u);
}

// A valid chain does not outweigh the pin. The unpinned call first proves that this certificate
// passes the ordinary checks, so the last refusal can only come from the pin.
TEST_F(PinnedServers, APinAlsoHoldsForATrustedServer) {
  HTTPServer server(test::ServerOptions{.tls = ca.serverIdentity()});
  server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "ok"); });
  test::ScopedEnv trust("SSL_CERT_FILE", ca.caCertificate().string());

  auto plain = SameOriginHTTPClient(MiB, 10, true, "").send(post(server.url("/mcp")));
  ASSERT_TRUE(plain) << plain.error().describe();
  auto pinned = SameOriginHTTPClient(MiB, 10, true, pinOf(ca.serverIdentity())).send(post(server.url("/mcp")));
  ASSERT_TRUE(pinned) << pinned.error().describe();
  // The pin of a real key from the same authority: sharing the issuer must not be enough.
  const std::string other = pinOf(ca.issue("other.example"));
  auto wrong = SameOriginHTTPClient(MiB, 10, true, other).send(post(server.url("/mcp")));
  // The expected text asks for the server identity again, so it relies on the CA giving the same
  // key at each call.
  EXPECT_EQ(refusalText(wrong),
            "server certificate key does not match tls_pin_sha256: the server sent " + pinOf(ca.serverIdentity()));
}

// An Ed25519 key has no pin to compare, which counts as a mismatch. The message says so in place
// of the server's pin, and the request is never sent.
TEST_F(PinnedServers, AKeyWithoutAPinIsRefused) {
  auto edwards = ca.selfSigned("mcp.example", {"ed25519"});
  HTTPServer server(test::ServerOptions{.tls = edwards});
  server.setHandler([](const test::RecordedRequest&) { return Response::text(200, "ok"); });
  auto answer = SameOriginHTTPClient(MiB, 10, true, tls_pin::fingerprint("k")).send(post(server.url("/mcp")));
  EXPECT_EQ(refusalText(answer),
            "server certificate key does not match tls_pin_sha256: the server sent unsupported key type");
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace quv
