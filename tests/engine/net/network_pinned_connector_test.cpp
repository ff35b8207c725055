// The connector in use, against real peers: the scripted loopback server and `openssl s_server` with
// certificates from a throw-away CA trusted through SSL_CERT_FILE.
#include "engine/net/network_pinned_connector.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "engine/base/files.h"
#include "engine/net/pinned_test_support.h"
#include "support/http_server.h"
#include "support/openssl_peer.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

// The child that posix_spawn starts further down is handed this environment, which is how the
// variables set through ScopedEnv reach it.
extern char** environ;

// Every name lookup in this test program is counted, so a test can show that none happened.
static std::atomic<int> nameLookups{0};

// Defined in the program itself with C linkage, this is found before the C library's function of
// the same name, so lookups made inside the connector are counted as well. The count covers the
// whole process and is not reset, so a test compares the value before and after.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  // Counted before the call is passed on, so a lookup that fails counts too.
  ++nameLookups;
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  // RTLD_NEXT asks for the next definition after this one in the search order. A plain call by
  // name would come straight back here and recurse. The static is set once, even with several
  // threads looking names up.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, result);
}

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::CloseWithoutNotify;
using test::Framing;
using test::HTTPServer;
using test::Piece;
using test::Reset;
using test::Response;
using test::ScopedEnv;
using test::Stall;

// "Connection: close" matters because exchangeAll reads to the end of the stream: a server that
// kept the connection open would leave it waiting.
const std::string getRequest = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// Sends `request` and reads until the end of the stream.
std::expected<std::string, PinnedFailure> exchangeAll(PinnedConnection& connection, const std::string& request,
                                                      std::stop_token stop = {}) {
  if (auto sent = connection.send(request, stop); !sent) return std::unexpected(sent.error());
  std::string all;
  for (;;) {
    auto received = connection.receive(stop);
    // What was collected so far is dropped on a failure, so a caller gets the whole stream or the
    // reason, not a part that looks complete.
    if (!received) return std::unexpected(received.error());
    // receive has two layers: the outer one tells failure from success, the inner one is empty at
    // a clean end of the stream.
    if (!*received) return all;
    all += **received;
  }
}

// Without a name the connection is plain TCP; with one it is TLS checked against that name. The
// empty stop token means that connecting through this helper cannot be cancelled.
std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> connect(std::string_view address, int port,
                                                                        std::optional<std::string> name = {}) {
  return NetworkPinnedConnector().connect(address, port, name, {});
}

// The server is real and listening, so a case that slipped through the checks with its port would
// be seen as a connection, and a resolved name as a lookup.
TEST(NetworkPinnedConnector, RefusesBadArgumentsWithoutLookingAnythingUp) {
  HTTPServer server;
  const int port = server.port();
  // Ports 0 and 65536 lie just outside the valid range 1 to 65535. The row with port 0 and
  // "bad_name" is wrong in two ways and expects invalidServerName, which fixes the order: the name
  // is judged before the port.
  struct Case {
    std::string address;
    int port;
    std::optional<std::string> name;
    PinnedHTTPError error;
  } cases[] = {
      {"127.0.0.1", 0, {}, PinnedHTTPError::invalidRequest},
      {"127.0.0.1", 65536, {}, PinnedHTTPError::invalidRequest},
      {"localhost", port, {}, PinnedHTTPError::invalidRequest},
      {"localhost", port, "localhost", PinnedHTTPError::invalidRequest},
      {"example.com", 443, {}, PinnedHTTPError::invalidRequest},
      {"", port, {}, PinnedHTTPError::invalidRequest},
      {"127.0.0.1", 0, "bad_name", PinnedHTTPError::invalidServerName},
      {"127.0.0.1", port, "127.0.0.1", PinnedHTTPError::invalidServerName},
      {"::1", port, "[::1]", PinnedHTTPError::invalidServerName},
  };
  // Read after the server has started, so that lookups made during its start do not count against
  // the connector.
  const int lookupsBefore = nameLookups.load();
  for (const auto& c : cases) {
    auto connected = connect(c.address, c.port, c.name);
    EXPECT_EQ(failureOf(connected), PinnedFailure(c.error)) << c.address << " " << c.port;
  }
  EXPECT_EQ(nameLookups.load(), lookupsBefore);
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(NetworkPinnedConnector, NothingListeningFailsToConnect) {
  HTTPServer server;  // listens on 127.0.0.1 only
  auto connected = connect("127.0.0.2", server.port());
  // An ASSERT, because error() may be read only when there is no value.
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error(), PinnedFailure(PinnedHTTPError::connectFailed));
}

TEST(NetworkPinnedConnector, PlainTCPToIPv4AndIPv6Addresses) {
  for (const std::string host : {"127.0.0.1", "::1"}) {
    HTTPServer server({.host = host});
    server.respond(Response::text(200, "hi"));
    auto connection = connect(host, server.port());
    ASSERT_TRUE(connection.has_value()) << host;
    auto all = exchangeAll(**connection, getRequest);
    ASSERT_TRUE(all.has_value()) << host;
    EXPECT_TRUE(all->starts_with("HTTP/1.1 200")) << *all;
    // The blank line ends the head, so this also shows that nothing stands between the head and
    // the body "hi".
    EXPECT_TRUE(all->ends_with("\r\n\r\nhi")) << *all;
    // After a clean end every further read is the end again.
    auto again = (*connection)->receive({});
    // Having a value rules out an error, and the nullopt below rules out more data; both are
    // needed to call it a clean end.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, std::nullopt);
  }
  // The shorthand forms the private-address check reads are the addresses connected to.
  HTTPServer server;
  server.respond(Response::text(200, "short"));
  auto connection = connect("127.1", server.port());
  ASSERT_TRUE(connection.has_value());
  EXPECT_TRUE(exchangeAll(**connection, getRequest)->ends_with("short"));
}

TEST(NetworkPinnedConnector, AResetIsATruncatedResponse) {
  HTTPServer server;
  // The head promises 100 bytes and 7 arrive before the reset. exchangeAll does not look at
  // Content-Length, so the error comes from the connection noticing the reset, not from counting
  // bytes.
  server.respond(Response{200, {{"Content-Length", "100"}}, {Piece{"partial"}, Reset{}}, Framing::asGiven});
  auto connection = connect("127.0.0.1", server.port());
  ASSERT_TRUE(connection.has_value());
  auto all = exchangeAll(**connection, getRequest);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error(), PinnedFailure(PinnedHTTPError::truncatedResponse));
}

TEST(NetworkPinnedConnector, AStopEndsAWaitingReceiveAtOnce) {
  HTTPServer server;
  server.respond(Response{200, {}, {Stall{"never"}}, Framing::close});
  auto connection = connect("127.0.0.1", server.port());
  ASSERT_TRUE(connection.has_value());
  // Sent directly rather than through exchangeAll, which would go on to read until the end of a
  // stream that stays open.
  ASSERT_TRUE((*connection)->send(getRequest, {}).has_value());
  ASSERT_TRUE(server.waitForRequests(1));
  std::stop_source stop;
  // receive blocks, so it runs on another thread while this one asks for the stop. The lambda
  // borrows connection and stop, which is sound because both are declared before the future: its
  // destructor waits for the task and runs first.
  auto receiving = std::async(std::launch::async, [&] { return (*connection)->receive(stop.get_token()); });
  // The head arrives first; the next receive waits for a body that never comes.
  auto first = receiving.get();
  ASSERT_TRUE(first.has_value());
  receiving = std::async(std::launch::async, [&] { return (*connection)->receive(stop.get_token()); });
  // Still waiting after 100 ms shows that the receive is really blocked. Otherwise the test might
  // show merely that a token stopped beforehand is noticed.
  EXPECT_EQ(receiving.wait_for(100ms), std::future_status::timeout);
  stop.request_stop();
  auto stopped = receiving.get();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().isCancellation());
  (*connection)->close();
  // Checked from the server's side: close() has to end the connection itself, not just mark the
  // object as closed.
  EXPECT_TRUE(server.waitForClientClose(0));
}

// ---- TLS ----

class NetworkPinnedTLS : public ::testing::Test {
 protected:
  // Must stay above trust, whose initializer asks ca for its certificate path. Members are built
  // in the order of declaration.
  test::TestCA ca;
  // OpenSSL takes its default trust file from this variable, so the connector trusts the
  // throw-away CA without any setting of its own.
  ScopedEnv trust{"SSL_CERT_FILE", ca.caCertificate().string()};

  // The address is fixed and the name alone varies, in both the TLS check and the Host header.
  // Connect failures and read failures come back in the same type, so a test tells them apart by
  // the error value.
  std::expected<std::string, PinnedFailure> fetch(int port, const std::string& name = "localhost") {
    auto connection = connect("127.0.0.1", port, name);
    if (!connection) return std::unexpected(connection.error());
    return exchangeAll(**connection, "GET / HTTP/1.1\r\nHost: " + name + "\r\nConnection: close\r\n\r\n");
  }
};

TEST_F(NetworkPinnedTLS, ATrustedCertificateForTheNameWorks) {
  // With -naccept 2 the server exits after two connections, which matches the two fetches below.
  // waitForExit relies on that, so another fetch here needs a higher number.
  test::OpenSSLServer server(ca.serverIdentity(), {"-alpn", "http/1.1", "-naccept", "2"});
  auto page = fetch(server.port());
  ASSERT_TRUE(page.has_value()) << page.error().describe() << server.output();
  // s_server writes its status page with an HTTP/1.0 status line although the request says
  // HTTP/1.1.
  EXPECT_TRUE(page->starts_with("HTTP/1.0 200 ok")) << *page;
  // The name is checked without regard to case and one trailing dot, as it is presented.
  EXPECT_TRUE(fetch(server.port(), "LocalHost.").has_value());
  // The output is read after the exit, when the server has printed everything.
  const std::string printed = server.waitForExit();
  EXPECT_NE(printed.find("ALPN protocols advertised by the client: http/1.1"), std::string::npos) << printed;
}

TEST_F(NetworkPinnedTLS, TheNameIsSentAsServerNameIndication) {
  // The server shows the certificate for localhost only to a client that asks for that name; everyone
  // else gets one for another name, which would be refused.
  const auto other = ca.issue("other.example");
  const auto localhost = ca.serverIdentity();
  // The identity given first is the default one; -cert2 and -key2 take over when the client's name
  // equals -servername. A successful fetch is therefore proof enough that the name was sent.
  test::OpenSSLServer server(other, {"-servername", "localhost", "-cert2", localhost.certificate.string(), "-key2",
                                     localhost.privateKey.string()});
  auto page = fetch(server.port());
  EXPECT_TRUE(page.has_value()) << server.output();
}

TEST_F(NetworkPinnedTLS, RefusedCertificatesFailToConnect) {
  // The first certificate comes from the trusted CA, so the name is what is wrong with it. The
  // second is not vouched for by that CA.
  const std::pair<std::string, test::TLSIdentity> refused[] = {
      {"a certificate for another name", ca.issue("other.example")},
      {"a self-signed certificate", ca.selfSigned()},
  };
  for (const auto& [what, identity] : refused) {
    test::OpenSSLServer server(identity);
    auto page = fetch(server.port());
    ASSERT_FALSE(page.has_value()) << what;
    EXPECT_EQ(page.error(), PinnedFailure(PinnedHTTPError::connectFailed)) << what;
  }
  // Without the test CA in the trust store, the good certificate is refused too.
  ScopedEnv noTrust("SSL_CERT_FILE", "/nonexistent/ca.pem");
  // OpenSSL's default trust is a file and a directory, so both are pointed at nothing. These two
  // override the fixture's setting until the test ends, so they have to come after the loop above.
  ScopedEnv noDir("SSL_CERT_DIR", "/nonexistent");
  test::OpenSSLServer server(ca.serverIdentity());
  EXPECT_EQ(failureOf(fetch(server.port())), PinnedFailure(PinnedHTTPError::connectFailed));
}

TEST_F(NetworkPinnedTLS, AServerThatSpeaksOnlyTLS11IsRefused) {
  // OpenSSL 3 allows TLS 1.1 only at security level 0, so the server needs the lowered level as
  // well as the protocol option.
  const std::vector<std::string> legacy{"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"};
  test::OpenSSLServer server(ca.serverIdentity(), legacy);
  // The server works: openssl's own client completes a TLS 1.1 handshake with it.
  auto client = test::runOpenSSLClient({"-connect", "127.0.0.1:" + std::to_string(server.port()), "-tls1_1", "-cipher",
                                        "DEFAULT:@SECLEVEL=0", "-CAfile", ca.caCertificate().string()},
                                       "GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(client.output.find("Protocol  : TLSv1.1"), std::string::npos) << client.output;
  EXPECT_EQ(failureOf(fetch(server.port())), PinnedFailure(PinnedHTTPError::connectFailed));

  // OpenSSL's default security level refuses TLS 1.1 by itself; a copy of this program whose OpenSSL
  // configuration allows it shows that the connector's own minimum refuses it too.
  test::TempDir folder;
  // Each section names the next: init, then ssl, then defaults. OpenSSL applies what
  // system_default points to whenever an SSL_CTX is created, so the connector's context in the
  // child starts from these values too.
  const auto conf = folder.write("openssl.cnf",
                                 "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = defaults\n"
                                 "[defaults]\nMinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n");
  // OpenSSL reads its configuration once, when it initializes. This process has already used TLS,
  // so the setting can take effect only in a new one.
  test::ScopedEnv permissive("OPENSSL_CONF", conf.string());
  test::ScopedEnv port("QUV_TEST_TLS11_PORT", std::to_string(server.port()));
  // /proc/self/exe is the running test program. The filter picks the single child test, and the
  // last flag is needed because its DISABLED_ prefix keeps it out of ordinary runs. Renaming that
  // test means changing the filter as well, since gtest by default exits with 0 when nothing
  // matches.
  std::vector<std::string> args{"/proc/self/exe",
                                "--gtest_filter=NetworkPinnedTLSChild.DISABLED_OnlyTheMinimumRefusesTLS11",
                                "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change or go away before the spawn.
  // posix_spawn finds the end of the list by the null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS means something only after a normal exit, so a child killed by a signal counts as
  // failed here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child test failed";
}

// Run by the test above in a copy of this program that allows TLS 1.1 by default.
TEST(NetworkPinnedTLSChild, DISABLED_OnlyTheMinimumRefusesTLS11) {
  // The server still runs in the parent, which passes its port on through the environment.
  const char* portText = std::getenv("QUV_TEST_TLS11_PORT");
  ASSERT_NE(portText, nullptr);
  const int port = std::atoi(portText);
  // OpenSSL with this process's defaults completes a TLS 1.1 handshake with the server.
  {
    // A client context does not verify certificates unless told to, so the protocol version is
    // what decides this handshake.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    files::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Declared after context and fd, so it is freed before them. SSL_set_fd does not take
    // ownership of the descriptor; UniqueFd closes it.
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    SSL_set_fd(ssl.get(), fd.get());
    ASSERT_EQ(SSL_connect(ssl.get()), 1);
    EXPECT_EQ(SSL_version(ssl.get()), TLS1_1_VERSION);
  }
  // Same process, same defaults and same server as the handshake above, and the parent's
  // SSL_CERT_FILE is inherited. What differs is the connector's own minimum version.
  auto connection = connect("127.0.0.1", port, "localhost");
  EXPECT_EQ(failureOf(connection), PinnedFailure(PinnedHTTPError::connectFailed));
}

TEST_F(NetworkPinnedTLS, AnEndWithoutCloseNotifyIsATruncatedResponse) {
  HTTPServer server({.tls = ca.serverIdentity()});
  server.respond(Response{200, {}, {Piece{"all of it"}, test::Close{}}, Framing::close});
  // With Framing::close there is no length to check, so the end of the stream is the sole sign
  // that the body is complete. In TLS that end counts only with a close_notify; without one, a cut
  // stream would look the same as a finished one.
  server.respond(Response{200, {}, {Piece{"all of it?"}, CloseWithoutNotify{}}, Framing::close});
  auto notified = fetch(server.port());
  ASSERT_TRUE(notified.has_value()) << notified.error().describe();
  EXPECT_TRUE(notified->ends_with("\r\n\r\nall of it"));
  auto cut = fetch(server.port());
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), PinnedFailure(PinnedHTTPError::truncatedResponse));
}

}  // namespace
}  // namespace quv
