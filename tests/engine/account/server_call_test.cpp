// Ending a sign-in at the server: the revocation and end-of-session calls with their outcome codes, and
// the time limit they run under (withinTime), all on a manual clock.
#include <gtest/gtest.h>

#include <thread>

#include "engine/account/within_time.h"
#include "oidc_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::oidc_wire::endSessionRoute;
using test::oidc_wire::revocationRoute;
namespace wire = test::oidc_wire;

// Drives endServerSession against a fake sign-in server and compares the two outcome codes it
// returns, the revocation's first and the session's second. Each test on the fixture fetches a
// discovery from that server, then alters a copy of it, queues an answer on a route or requests a
// stop to bring about one outcome. Where a call stalls, it runs on a second thread, because the
// test thread must move the clock or request the stop that ends it. The last test checks
// withinTime alone, with a table of limits and durations.
class ServerCallTest : public test::OIDCTest {
 protected:
  // A sleep on this clock lasts until a test advances the time or stops it, so a slow machine
  // cannot run a limit out.
  ServerCallTest() : test::OIDCTest(ManualClock::Sleeps::wait) {}

  // The expiry is the present moment, so isFresh would refuse this token, yet its texts are still
  // sent when the session is ended.
  SignInToken token(std::optional<std::string> refresh = "rt-0", std::optional<std::string> id = "idt-0") const {
    return SignInToken{oidc.issuer(), "quv-desktop", "at-0", std::move(refresh), clock->now(), std::move(id)};
  }
  std::vector<std::string> end(const OIDCDiscovery& found, std::stop_token stop = {}) const {
    return client().endServerSession(token(), found, OIDCClient::serverSignOutTimeout, std::move(stop));
  }
  // Counts both routes together, so zero shows that a refusal came before either call reached the
  // server.
  std::size_t sent() const { return oidc.requests(revocationRoute).size() + oidc.requests(endSessionRoute).size(); }
};

TEST_F(ServerCallTest, RevokesThenEndsTheSession) {
  const OIDCDiscovery found = discovery();
  EXPECT_EQ(end(found), (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
  auto revoked = oidc.requests(revocationRoute);
  auto ended = oidc.requests(endSessionRoute);
  // The checks below index the first request, so a wrong count has to stop the test here.
  ASSERT_EQ(revoked.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(revoked[0].body, "client_id=quv-desktop&token=rt-0&token_type_hint=refresh_token");
  EXPECT_EQ(ended[0].body, "client_id=quv-desktop&id_token_hint=idt-0");
  EXPECT_EQ(ended[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ServerCallTest, OutcomeCodes) {
  const OIDCDiscovery found = discovery();
  OIDCDiscovery missing = found, plain = found, capitals = found;
  missing.revocationEndpoint.reset();
  missing.endSessionEndpoint.reset();
  // Dropping five characters removes "https" and leaves "://" with the rest, ready for another
  // scheme.
  plain.revocationEndpoint = "http" + found.revocationEndpoint->substr(5);
  plain.endSessionEndpoint = "ftp" + found.endSessionEndpoint->substr(5);
  capitals.revocationEndpoint = "HTTPS" + found.revocationEndpoint->substr(5);

  // One text is absent and the other empty; both count as having nothing to send.
  EXPECT_EQ(client().endServerSession(token(std::nullopt, ""), found, 5),
            (std::vector<std::string>{"revoke_no_token", "end_session_no_id_token"}));
  EXPECT_EQ(end(missing), (std::vector<std::string>{"revoke_no_endpoint", "end_session_no_endpoint"}));
  EXPECT_EQ(end(plain), (std::vector<std::string>{"revoke_not_https", "end_session_not_https"}));
  // The count covers the whole test, so this check must stand before the calls below that do send.
  EXPECT_EQ(sent(), 0u);

  oidc.answer(revocationRoute, wire::tokenError("invalid_client", 401));
  oidc.answer(endSessionRoute, test::Response::text(500, "oops"));
  // A refused revocation does not keep the end of session from being tried. Each queued answer
  // serves one request, so the same routes succeed on the next line.
  EXPECT_EQ(end(found), (std::vector<std::string>{"revoke_http_401", "end_session_http_500"}));
  EXPECT_EQ(end(capitals), (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
}

TEST_F(ServerCallTest, AStalledCallTimesOutAtTheLimit) {
  const OIDCDiscovery found = discovery();
  oidc.answer(endSessionRoute, test::Response{200, {}, {test::Stall{"end"}}, test::Framing::rawBytes});
  std::vector<std::string> outcomes;
  std::thread caller([&] { outcomes = end(found); });
  ASSERT_TRUE(oidc.server().waitForRequests(3));  // discovery, revocation, end of session
  // The revocation's limit ended with it, so the one sleep waiting now is the second call's limit.
  ASSERT_TRUE(clock->waitForSleeps(1));
  // Moving the time before that sleep began would leave the call waiting on a clock that nobody
  // moves again.
  clock->advance(5s);
  caller.join();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"revoke_ok", "end_session_timeout"}));
  // The timed-out call must also close its connection, not just report the timeout.
  EXPECT_TRUE(oidc.server().waitForClientClose(2));
}

TEST_F(ServerCallTest, TransportFailuresAreSorted) {
  const OIDCDiscovery found = discovery();
  OIDCDiscovery away = found;
  {
    // This server is destroyed when the block ends, which leaves two addresses where nothing
    // listens.
    test::FakeOIDC gone(ca().serverIdentity());
    away.revocationEndpoint = gone.endpoint(revocationRoute);
    away.endSessionEndpoint = gone.endpoint(endSessionRoute);
  }
  EXPECT_EQ(end(away), (std::vector<std::string>{"revoke_offline", "end_session_offline"}));

  // A certificate for another name: TLS refuses, which is no lack of a connection.
  test::FakeOIDC stranger(ca().issue("login.example.test"));
  OIDCDiscovery refused = found;
  refused.revocationEndpoint = stranger.endpoint(revocationRoute);
  refused.endSessionEndpoint = stranger.endpoint(endSessionRoute);
  EXPECT_EQ(end(refused), (std::vector<std::string>{"revoke_failed", "end_session_failed"}));
}

TEST_F(ServerCallTest, ACancelledCallerSendsNothingOrStopsTheCall) {
  const OIDCDiscovery found = discovery();
  std::stop_source before;
  before.request_stop();
  EXPECT_EQ(end(found, before.get_token()), (std::vector<std::string>{"revoke_cancelled", "end_session_cancelled"}));
  EXPECT_EQ(sent(), 0u);

  oidc.answer(revocationRoute, test::Response{200, {}, {test::Stall{"revoke"}}, test::Framing::rawBytes});
  std::stop_source during;
  std::vector<std::string> outcomes;
  std::thread caller([&] { outcomes = end(found, during.get_token()); });
  // Discovery and revocation make two, as the cancelled attempt above added none. Stopping before
  // the revocation arrives would only repeat that first case.
  ASSERT_TRUE(oidc.server().waitForRequests(2));
  during.request_stop();
  caller.join();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"revoke_cancelled", "end_session_cancelled"}));
  // The stop also covers the call that had not begun: it gets its code without being sent.
  EXPECT_EQ(oidc.requests(endSessionRoute).size(), 0u);
}

TEST(WithinTime, FirstToEndDecides) {
  struct Case {
    const char* what;
    double limit;
    std::chrono::seconds takes;
    bool fails;
    bool cancelCaller;
    // The outer result tells whether the limit or the caller cut the wait short, the inner one is
    // the operation's own. So "boom" is an outer success holding an inner error.
    std::expected<std::expected<int, std::string>, ServerCallError> expected;
  };
  const Case cases[] = {
      {"done within the limit", 2, 1s, false, false, std::expected<int, std::string>(42)},
      {"fails within the limit", 2, 1s, true, false, std::expected<int, std::string>(std::unexpected("boom"))},
      {"slower than the limit", 2, 3s, false, false, std::unexpected(ServerCallError::timeout)},
      {"a zero limit", 0, 0s, false, false, std::unexpected(ServerCallError::timeout)},
      {"a negative limit", -1, 0s, false, false, std::unexpected(ServerCallError::timeout)},
      {"the caller cancelled", 2, 1s, false, true, std::unexpected(ServerCallError::cancelled)},
  };
  for (const Case& c : cases) {
    ManualClock clock(ManualClock::Sleeps::wait);
    std::stop_source caller;
    bool ran = false;
    auto operation = [&](std::stop_token stop) -> std::expected<int, std::string> {
      ran = true;
      // A stop ends the sleep early. The text "stopped" appears in no expected result, since the
      // timeout or cancellation is reported in its place.
      if (!clock.sleepFor(c.takes, stop)) return std::unexpected("stopped");
      if (c.fails) return std::unexpected("boom");
      return 42;
    };
    std::optional<std::expected<std::expected<int, std::string>, ServerCallError>> got;
    std::thread runner([&] { got = withinTime(c.limit, operation, caller.get_token(), clock); });
    if (c.limit > 0) {
      // The two sleeps are the operation's and the limit's. Both must be waiting before time
      // moves, or a late one would count from the new time.
      ASSERT_TRUE(clock.waitForSleeps(2)) << c.what;
      if (c.cancelCaller) {
        caller.request_stop();
      } else {
        // Moves only to the earlier end: 1s against a limit of 2 wakes the operation alone, while
        // 3s against 2 moves 2s and leaves the operation a second short. Going further could wake
        // both and leave the winner to chance.
        clock.advance(std::min<std::chrono::nanoseconds>(c.takes, durationFromSeconds(c.limit)));
      }
    }
    runner.join();
    EXPECT_EQ(*got, c.expected) << c.what;
    // A limit of zero or less must report the timeout without starting the operation at all.
    EXPECT_EQ(ran, c.limit > 0) << c.what;
  }
}

}  // namespace
}  // namespace quv
