// The login screen: the sign-in choices, the classification of failed sign-ins (over real transfers of the
// shared HTTP session against a scripted loopback server), the error line, and the gate.
#include "core/settings/login_screen.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "core/settings/quv_strings.h"
#include "engine/net/http_client.h"
#include "support/command_output.h"
#include "support/http_server.h"
#include "support/loopback_port.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using login_screen::ErrorKind;
using TK = TransportFailure::Kind;

// The failure of one real transfer.
AccountFailure failureOf(const std::string& url, std::chrono::duration<double> idle, std::stop_token stop = {}) {
  CurlHTTPClient client(idle);
  auto answer = client.send(HTTPRequest{.url = url}, stop);
  if (answer) return ModelError(OtherError{"test", "the transfer succeeded"});
  return answer.error();
}

std::string closedPortURL() { return "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/"; }

TEST(LoginErrorKind, RealTransfers) {
  EXPECT_EQ(login_screen::errorKind(failureOf(closedPortURL(), 5s)), ErrorKind::unreachable);

  test::HTTPServer server;
  // Half of the promised body, then a reset.
  server.respond(test::Response{200, {{"content-length", "100"}}, {test::Piece{"0123456789"}, test::Delay{50ms}, test::Reset{}}});
  const AccountFailure reset = failureOf(server.url("/reset"), 5s);
  EXPECT_EQ(login_screen::errorKind(reset), ErrorKind::network) << reset.describe();

  // The body stops moving past the idle limit.
  server.respond(test::Response{200, {{"content-length", "100"}}, {test::Piece{"0123456789"}, test::Stall{"stall"}}});
  const AccountFailure stalled = failureOf(server.url("/stall"), 300ms);
  EXPECT_EQ(login_screen::errorKind(stalled), ErrorKind::unreachable) << stalled.describe();
  server.release("stall");

  // Our own cancel while the body stalls.
  server.respond(test::Response{200, {{"content-length", "100"}}, {test::Piece{"0123456789"}, test::Stall{"cancel"}}});
  std::stop_source stop;
  auto cancelled = std::async(std::launch::async, [&] { return failureOf(server.url("/cancel"), 30s, stop.get_token()); });
  ASSERT_TRUE(server.waitForRequests(3));
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  EXPECT_EQ(login_screen::errorKind(cancelled.get()), ErrorKind::cancelled);
  server.release("cancel");
}

// With no network up at all, the connect fails for want of a route: that is the network, not the server.
TEST(LoginErrorKind, NoNetworkAtAllReadsAsTheNetwork) {
  int status = -1;
  const std::string out = test::commandOutput(std::string(OFFLINE_SIGN_IN_PATH) + " 2>&1", &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace may be made here";
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "network 7 " + std::to_string(ENETUNREACH) + "\n");
}

TEST(LoginErrorKind, Table) {
  const struct {
    AccountFailure error;
    ErrorKind kind;
  } cases[] = {
      {Cancellation{}, ErrorKind::cancelled},
      {ModelError(TransportFailure{TK::canceled, 42, "cancelled"}), ErrorKind::cancelled},
      {ModelError(TransportFailure{TK::connection, 56, "Connection reset by peer"}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 55, "Send failure"}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 18, "Transferred a partial file"}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 52, "Empty reply from server"}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 7, "Connection refused"}), ErrorKind::unreachable},
      {ModelError(TransportFailure{TK::connection, 7, "Network is unreachable", ENETUNREACH}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 7, "Network is down", ENETDOWN}), ErrorKind::network},
      {ModelError(TransportFailure{TK::connection, 7, "No route to host", EHOSTUNREACH}), ErrorKind::unreachable},
      {ModelError(TransportFailure{TK::timeout, 28, "Operation timed out"}), ErrorKind::unreachable},
      {ModelError(TransportFailure{TK::connection, 6, "Could not resolve host"}), ErrorKind::unreachable},
      {ModelError(TransportFailure{TK::connection, 60, "SSL peer certificate"}), ErrorKind::unreachable},
      {SignInError::denied(), ErrorKind::cancelled},
      {SignInError::discovery("HTTP 404"), ErrorKind::unreachable},
      {QuvSessionError::failed(502, std::nullopt), ErrorKind::unreachable},
      {SignInError::codeExpired(), ErrorKind::generic},
      {QuvSessionError::of(QuvSessionError::Kind::forbidden), ErrorKind::generic},
      {ModelError(OtherError{"x", "odd"}), ErrorKind::generic},
  };
  for (const auto& c : cases) EXPECT_EQ(login_screen::errorKind(c.error), c.kind) << c.error.describe();
  // Every kind has its message.
  for (ErrorKind kind : login_screen::allErrorKinds) {
    EXPECT_NE(QuvStrings::t(login_screen::key(kind)), login_screen::key(kind));
  }
  EXPECT_EQ(login_screen::key(ErrorKind::network), "common.login.error.network");
  EXPECT_EQ(QuvStrings::t(login_screen::key(ErrorKind::cancelled)), "로그인이 취소되었습니다.");
}

TEST(LoginScreen, Chips) {
  using C = LoginChip;
  EXPECT_EQ(login_screen::chips(true, true, false), std::vector<C>{C::organization});
  EXPECT_EQ(login_screen::chips(false, true, false), std::vector<C>{C::personal});
  EXPECT_EQ(login_screen::chips(false, false, false), std::vector<C>{});
  EXPECT_EQ(login_screen::chips(false, false, true), std::vector<C>{C::development});
  EXPECT_EQ(login_screen::chips(true, false, true), (std::vector<C>{C::organization, C::development}));
  EXPECT_EQ(login_chip::rawValue(C::organization), "organization");
  EXPECT_TRUE(login_gate::allowsNavigation(true));
  EXPECT_FALSE(login_gate::allowsSettings(false));
}

TEST(LoginScreen, ErrorLineTakesTheFirstNonEmptyPiece) {
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> line;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"  one  \ntwo", "one"},
      {"\n\r\n  first\nsecond", "first"},
      {"   \nsecond", std::nullopt},  // later lines are not tried
      {"a\rb", "a"},
      {"a\r\nb", "a"},
      {"\x0B\x0C" "a\x0B" "b", "a"},
      {"x\xC2\x85y", "x"},          // NEL
      {"\xE2\x80\xA8p\xE2\x80\xA9q", "p"},  // line and paragraph separators
      {"\t\xE3\x80\x80한국어 오류\xE3\x80\x80\nnext", "한국어 오류"},  // ideographic spaces trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(login_screen::errorLine(c.text), c.line) << c.text.value_or("(none)");
}

}  // namespace
}  // namespace quv
