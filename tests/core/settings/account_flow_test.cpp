// The sign-in flow's decisions: the approval read from an access token, restoring a saved sign-in (with
// scripted operations and with the real session client against a closed port), the model discovery under a
// time-out, the decision tables and the unreachable-server rules behind them.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/settings/account_approval.h"
#include "core/settings/account_async_flow.h"
#include "core/settings/account_flow_decision.h"
#include "core/settings/quv_strings.h"
#include "core/settings/server_failure.h"
#include "engine/account/quv_session_client.h"
#include "engine/base/base64.h"
#include "engine/net/http_client.h"
#include "support/loopback_port.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace flow = account_async_flow;
namespace decide = account_flow_decision;
using Restore = flow::Restore<QuvSession>;
using TK = TransportFailure::Kind;

// Builds the three dot-separated parts of a token around an encoded payload. The outer parts are
// mere fillers: the approval is expected to come from the middle part alone, and a case below
// leaves both of them empty.
std::string token(std::string_view payload) { return "h." + base64::encodeURL(payload) + ".s"; }

// A loopback port that nothing listens on.
std::uint16_t closedPort() { return test::unusedLoopbackPort(); }

// Three answers are kept apart. A payload that is a JSON object with a fitting role under
// "quv-api" is approved; a readable object without one is pending, also when the roles have the
// wrong type or case; anything that cannot be read as an object is unknown.
TEST(AccountApproval, JudgesTheRolesOfTheQuvAPIClient) {
  const std::string approvedClaims = R"({"resource_access":{"quv-api":{"roles":["viewer","admin"]}}})";
  // Padding: a middle part of 4n characters is decoded without "=".
  std::string padded = R"({"resource_access":{"quv-api":{"roles":["user"]}}})";
  while (padded.size() % 3 != 0) padded += ' ';
  // Base64 turns 3 bytes into 4 characters. The claims are 50 bytes, the loop adds one space to
  // make 51, and the result is 68 characters with no padding needed. JSON allows the trailing
  // space, so the claims still parse.
  const std::string fourN = base64::encodeURL(padded);
  // Guards the premise of the case that uses this text; without it the case could pass while
  // testing some other length.
  ASSERT_EQ(fourN.size() % 4, 0u);
  const struct {
    std::string token;
    AccountApproval expected;
  } cases[] = {
      {token(approvedClaims), AccountApproval::approved},
      {"h." + fourN + ".s", AccountApproval::approved},
      {"." + base64::encodeURL(approvedClaims) + ".", AccountApproval::approved},  // empty outer parts
      {token(R"({"resource_access":{"quv-api":{"roles":["User"]}}})"), AccountApproval::pending},
      {token(R"({"resource_access":{"quv-api":{"roles":[1]}}})"), AccountApproval::pending},
      {token(R"({"resource_access":{"quv-api":{"roles":"user"}}})"), AccountApproval::pending},
      {token(R"({"resource_access":{"other":{"roles":["admin"]}}})"), AccountApproval::pending},
      {token(R"({"sub":"u"})"), AccountApproval::pending},
      {token(R"([{"resource_access":{}}])"), AccountApproval::unknown},  // not an object
      {token("not json"), AccountApproval::unknown},
      {"h..s", AccountApproval::unknown},                                  // empty middle part
      {token(approvedClaims) + ".x", AccountApproval::unknown},            // four parts
      {"h." + base64::encodeURL(approvedClaims), AccountApproval::unknown},  // two parts
      {"h.a*b.s", AccountApproval::unknown},                                 // not base64
      {"h.abcde.s", AccountApproval::unknown},                               // 4n+1 characters
      {"h." + base64::encode(padded + " ") + ".s", AccountApproval::approved},  // padding already written
      {"", AccountApproval::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(account_approval::judge(c.token), c.expected) << c.token;
  // The value of "k" is there to bring out the URL alphabet. The opening quote and the first two
  // tildes fall into one group of three bytes, whose last six bits are 62: "-" in this alphabet
  // and "+" in the standard one.
  const std::string dashed = base64::encodeURL(R"({"resource_access":{"quv-api":{"roles":["user"]}},"k":"~~~?"})");
  // If the claims are edited, the groups shift and the special character may vanish; this stops
  // the test before it proves nothing.
  ASSERT_NE(dashed.find_first_of("-_"), std::string::npos);
  EXPECT_EQ(account_approval::judge("h." + dashed + ".s"), AccountApproval::approved);
}

// A forbidden account and a denied sign-in are refusals too, but neither may be shown as waiting
// for approval.
TEST(AccountApproval, OnlyThePendingAccountErrorIsPending) {
  EXPECT_TRUE(account_approval::isPendingError(QuvSessionError::of(QuvSessionError::Kind::accountPending)));
  EXPECT_FALSE(account_approval::isPendingError(QuvSessionError::of(QuvSessionError::Kind::forbidden)));
  EXPECT_FALSE(account_approval::isPendingError(SignInError::denied()));
}

// The question is whether the server gave a usable answer. A failed connection, a time-out or a
// status from 500 up counts as unreachable; a 4xx, a rate limit or a cancellation does not.
// Discovery is the exception, where even a 404 counts. For the device start and token errors the
// status is read from the message, and a message without one, such as "connection refused", counts
// as unreachable.
TEST(ServerFailure, UnreachableRules) {
  const struct {
    AccountFailure error;
    bool unreachable;
  } cases[] = {
      {ModelError(TransportFailure{TK::timeout, 28, "timed out"}), true},
      {ModelError(TransportFailure{TK::connection, 7, "refused"}), true},
      {ModelError(TransportFailure{TK::canceled, 42, "cancelled"}), false},
      {Cancellation{}, false},
      {ModelError(OtherError{"x", "HTTP 500"}), false},
      {SignInError::discovery("HTTP 404"), true},
      {SignInError::deviceStart("HTTP 400 bad client"), false},
      {SignInError::deviceStart("HTTP 503"), true},
      {SignInError::deviceStart("connection refused"), true},
      {SignInError::failed("token endpoint said HTTP 502"), true},
      {SignInError::failed("HTTP 400"), false},
      {SignInError::denied(), false},
      {SignInError::codeExpired(), false},
      {QuvSessionError::unavailable(std::nullopt), true},
      {QuvSessionError::unreachable("down"), true},
      {QuvSessionError::invalid("bad"), true},
      {QuvSessionError::failed(499, std::nullopt), false},
      {QuvSessionError::failed(500, std::nullopt), true},
      {QuvSessionError::rateLimited(3), false},
      {QuvSessionError::of(QuvSessionError::Kind::forbidden), false},
      {QuvSessionError::of(QuvSessionError::Kind::accountPending), false},
  };
  // The pair 499 and 500 marks the exact border for session failures.
  for (const auto& c : cases) EXPECT_EQ(server_failure::isUnreachable(c.error), c.unreachable) << c.error.describe();
  EXPECT_EQ(server_failure::unreachableText(),
            "서버에 연결할 수 없습니다. 네트워크와 서버 상태를 확인한 뒤 다시 시도해 주세요.");
  // A refusal keeps its own wording, and only the unreachable kinds are folded into the one shared
  // text.
  EXPECT_EQ(server_failure::signInMessage(SignInError::denied()), SignInError::denied().describe());
  EXPECT_EQ(server_failure::signInMessage(QuvSessionError::failed(502, std::nullopt)), server_failure::unreachableText());
}

// The first operation tells whether a sign-in is saved, the second fetches the session. The tests
// script both, so each outcome is checked without a server.
TEST(AccountRestore, MapsEachOutcome) {
  QuvSession session;
  session.user = "kim";
  int sessionCalls = 0;
  // The counter shows whether the second operation ran at all, which the returned outcome alone
  // could not prove.
  auto run = [&](bool saved, std::expected<QuvSession, AccountFailure> answer) {
    return flow::restore<QuvSession>([saved] { return saved; },
                                     [&] {
                                       ++sessionCalls;
                                       return answer;
                                     });
  };
  EXPECT_EQ(run(false, session), Restore::of(Restore::Kind::noSavedSignIn));
  // The scripted answer was a good session, yet without a saved sign-in it must not even be asked
  // for.
  EXPECT_EQ(sessionCalls, 0);
  EXPECT_EQ(run(true, session), Restore::restored(session));
  EXPECT_EQ(sessionCalls, 1);
  // A 503 and a refused connection end in the same outcome, and a pending account has its own. The
  // rest become failures carrying their description, a cancellation included.
  const struct {
    AccountFailure error;
    Restore expected;
  } failures[] = {
      {QuvSessionError::failed(503, std::nullopt), Restore::of(Restore::Kind::unreachable)},
      {ModelError(TransportFailure{TK::connection, 7, "refused"}), Restore::of(Restore::Kind::unreachable)},
      {QuvSessionError::of(QuvSessionError::Kind::accountPending), Restore::of(Restore::Kind::accountPending)},
      {QuvSessionError::of(QuvSessionError::Kind::forbidden),
       Restore::failed(QuvSessionError::of(QuvSessionError::Kind::forbidden).describe())},
      {Cancellation{}, Restore::failed("cancelled")},
  };
  for (const auto& f : failures) EXPECT_EQ(run(true, std::unexpected(f.error)), f.expected) << f.error.describe();
}

// Here the second operation is the real client, so the test covers the path from a refused
// connection through the client's own error type to the outcome that scripted errors gave above.
TEST(AccountRestore, AClosedPortIsUnreachable) {
  const SignInServer server{"work", "Work", "https://login.example.test", "quv-desktop",
                            "http://127.0.0.1:" + std::to_string(closedPort())};
  QuvSessionClient client(server, std::make_shared<CurlHTTPClient>(5s), "1.0.0", "box (quv-mac)");
  // The token is good for another hour, so an expired sign-in cannot be what makes the request
  // fail.
  const SignInToken signIn{"https://login.example.test/", "quv-desktop", "at", std::nullopt,
                           std::chrono::system_clock::now() + 1h, std::nullopt};
  auto restored = flow::restore<QuvSession>([] { return true; },
                                            [&]() -> std::expected<QuvSession, AccountFailure> {
                                              auto made = client.create(signIn);
                                              // The client has its own error type; it is wrapped
                                              // in AccountFailure because that is what restore
                                              // takes from its operation.
                                              if (!made) return std::unexpected(AccountFailure(made.error()));
                                              return *made;
                                            });
  EXPECT_EQ(restored, Restore::of(Restore::Kind::unreachable));
}

// Time-outs are in nanoseconds: 5'000'000'000 is five seconds, long enough not to matter here, and
// 20'000'000 is 20 milliseconds. An empty result means no answer in time, which differs from an
// answer that says the discovery failed.
TEST(AccountLookup, TheFirstOfAnswerAndTimeOutWins) {
  using D = flow::Discovery<std::string>;
  const D found{{"m1", "m2"}, false};
  // An answer in time, also one that reports a failure.
  EXPECT_EQ(flow::lookup<std::string>(5'000'000'000, [&](std::stop_token) { return found; }), found);
  EXPECT_EQ(flow::lookup<std::string>(5'000'000'000, [](std::stop_token) { return D{{}, true}; }), (D{{}, true}));
  // A discovery that honours its stop.
  std::atomic<bool> stopped = false;
  // Loops until a stop is requested, so the test would hang if lookup let the time-out pass
  // without requesting one.
  auto honours = [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    stopped = true;
    return found;
  };
  EXPECT_EQ(flow::lookup<std::string>(20'000'000, honours), std::nullopt);
  // The flag is already set when lookup returns, so lookup waits for the discovery to end. Callers
  // rely on this when the discovery captures local variables by reference.
  EXPECT_TRUE(stopped);
  // A discovery that ignores it: its later answer is discarded.
  std::atomic<bool> finished = false;
  auto ignores = [&](std::stop_token) {
    // Ten times the time-out, so the answer is certain to come late.
    std::this_thread::sleep_for(200ms);
    finished = true;
    return found;
  };
  EXPECT_EQ(flow::lookup<std::string>(20'000'000, ignores), std::nullopt);
  // lookup still waited for the discovery, so this call takes about 200 ms rather than 20: a
  // time-out bounds which answer counts, not how long a deaf discovery can hold the caller.
  EXPECT_TRUE(finished);
  // A time-out beyond the clock's range is no time-out.
  EXPECT_EQ(flow::lookup<std::string>(UINT64_MAX, [&](std::stop_token) { return found; }), found);
  // A stop from the caller.
  std::stop_source caller;
  // The stop is requested before lookup starts, so this covers a token that is already stopped on
  // entry.
  caller.request_stop();
  EXPECT_EQ(flow::lookup<std::string>(5'000'000'000, honours, caller.get_token()), std::nullopt);
}

// The saved id must match exactly, including case, and the first match wins. Without a saved id
// the list is not looked at, which the counting accessor proves.
TEST(AccountFlowDecision, RestoreTargetAndLatestRequest) {
  struct Server {
    std::string id;
    int n;
  };
  const std::vector<Server> servers{{"a", 1}, {"b", 2}, {"b", 3}};
  auto id = [](const Server& s) { return s.id; };
  int looked = 0;
  auto counting = [&](const Server& s) {
    ++looked;
    return s.id;
  };
  EXPECT_FALSE(decide::restoreTarget<Server>(std::nullopt, servers, counting));
  EXPECT_EQ(looked, 0);
  EXPECT_FALSE(decide::restoreTarget<Server>("c", servers, id));
  EXPECT_FALSE(decide::restoreTarget<Server>("B", servers, id));
  // Two servers share the id "b"; the number tells them apart and shows that the earlier one is
  // taken.
  EXPECT_EQ(decide::restoreTarget<Server>("b", servers, id)->n, 2);
  EXPECT_TRUE(decide::shouldApplyRestore(3, 3));
  // A restore started as request 2 must not overwrite the state once request 3 is the latest.
  EXPECT_FALSE(decide::shouldApplyRestore(2, 3));
}

// No answer, a failed one or an unchanged list is ignored. A changed list is saved, and also shown
// if the session is still the same and the saved list is the one on screen. If either does not
// hold, it is only saved.
TEST(AccountFlowDecision, ModelRefreshTable) {
  using R = decide::ModelRefresh;
  // Order counts in the comparison: {2, 1} is a change from this list. An empty fresh list is a
  // real answer as well and replaces it.
  const std::vector<int> saved{1, 2};
  const struct {
    bool answered, failed;
    std::vector<int> fresh;
    bool sameSession, shownIsSaved;
    R expected;
  } cases[] = {
      {false, false, {3}, true, true, R::ignore},   {true, true, {3}, true, true, R::ignore},
      {true, false, {1, 2}, false, false, R::ignore}, {true, false, {2, 1}, true, true, R::saveAndShow},
      {true, false, {3}, true, false, R::saveOnly}, {true, false, {3}, false, true, R::saveOnly},
      {true, false, {}, true, true, R::saveAndShow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide::modelRefresh(c.answered, c.failed, c.fresh, saved, c.sameSession, c.shownIsSaved), c.expected);
  }
}

// The stale notice has three results: empty means leave the notice alone, false and true set it.
// The third argument decides whether there is a result at all; then only a true first flag with a
// false second one gives false.
TEST(AccountFlowDecision, NoticesAndReconnects) {
  EXPECT_EQ(decide::staleModelsNotice(true, false, false), std::nullopt);
  EXPECT_EQ(decide::staleModelsNotice(false, true, false), std::nullopt);
  EXPECT_EQ(decide::staleModelsNotice(true, false, true), false);
  EXPECT_EQ(decide::staleModelsNotice(true, true, true), true);
  EXPECT_EQ(decide::staleModelsNotice(false, false, true), true);
  EXPECT_EQ(decide::staleModelsText(), "서버를 확인하지 못해 저장된 목록을 쓰는 중입니다.");

  EXPECT_EQ(decide::noModelsNotice(false, true), std::nullopt);
  EXPECT_EQ(decide::noModelsNotice(true, false), "이 계정에서 쓸 수 있는 모델이 없습니다.");
  // The same empty list gets another text when the second flag is set, so an unreachable server is
  // not reported as an account without models.
  EXPECT_EQ(decide::noModelsNotice(true, true), QuvStrings::t("desktop.server.unreachable"));

  using S = decide::SignedInReconnect;
  EXPECT_EQ(decide::signedInReconnect(true, false), S::reload);
  // The first flag wins; the second one only matters when the first is false.
  EXPECT_EQ(decide::signedInReconnect(true, true), S::reload);
  EXPECT_EQ(decide::signedInReconnect(false, true), S::reconnect);
  EXPECT_EQ(decide::signedInReconnect(false, false), S::nothing);
}

// An empty result means there is nothing to tell the user. Both forms of cancellation give it, and
// so does any failure here with the second argument set; otherwise an expired code is reported in
// its own words and an unreachable server in the shared text.
TEST(AccountFlowDecision, SignInFailureText) {
  EXPECT_EQ(decide::signInFailureText(Cancellation{}, false), std::nullopt);
  EXPECT_EQ(decide::signInFailureText(ModelError(TransportFailure{TK::canceled, 42, "cancelled"}), false), std::nullopt);
  EXPECT_EQ(decide::signInFailureText(SignInError::codeExpired(), true), std::nullopt);
  EXPECT_EQ(decide::signInFailureText(SignInError::codeExpired(), false), SignInError::codeExpired().describe());
  EXPECT_EQ(decide::signInFailureText(SignInError::discovery("HTTP 404"), false), server_failure::unreachableText());
}

}  // namespace
}  // namespace quv
