/*
 * Checks what a run does when a model call fails: retry the stream, wait, compact, cancel or fail.
 * decide takes the error, the state kept for the run and the facts of this call, and returns an
 * action while noting in the state what has been used up. The caller carries out the action and
 * then reports back, through retryAfterWait after a wait or continueAfterCompaction when a
 * compaction did not help. Time comes from a ManualClock, so no test really waits.
 */
#include <gtest/gtest.h>

#include "engine/agent/compaction.h"
#include "engine/agent/model_call_recovery.h"
#include "engine/foundation/rate_limit.h"
#include "engine/stream/stream_idle.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace recovery = model_call_recovery;
using Kind = recovery::Action::Kind;

const ModelError kIdle = ProviderError::streamCut(StreamEnd::idleTimeout, "m1", 90);
const ModelError k429 = ProviderError::rateLimited("", "slow down");
const ModelError kOverflow = ProviderError::api("invalid_request_error", "prompt is too long: 210000 tokens > 200000");

TEST(ModelCallRecovery, CutStreamIsRetriedOncePerTurn) {
  recovery::State state;
  const WallTime now = ManualClock().now();
  // The first flag says that output had already arrived. It rules out waiting and compacting in
  // the tests below, but not the retry of a cut stream.
  recovery::Action first = recovery::decide(kIdle, state, {true, false, false, false}, now);
  EXPECT_EQ(first.kind, Kind::retryStream);  // even after output had arrived
  EXPECT_EQ(first.text, "idle_timeout");
  // decide itself marks the retry as used, so the same error now fails, with the text for the user
  // in place of the short kind.
  const recovery::Action second = recovery::decide(kIdle, state, {}, now);
  EXPECT_EQ(second.kind, Kind::fail);
  EXPECT_EQ(second.text, *stream_idle::text(kIdle));
  EXPECT_EQ(state.errorKind, "idle_timeout");
  // The caller has to clear this flag for each turn; decide does not do it.
  state.streamRetried = false;  // a new turn after a tool batch
  EXPECT_EQ(recovery::decide(ProviderError::streamCut(StreamEnd::truncated, "m1", 0), state, {}, now).text,
            "truncated");
}

// A transport failure is a cut answer only once the answer's head had arrived (and the transfer was not
// ours to stop); every other one ends the run as before.
TEST(ModelCallRecovery, ATransportFailureAfterTheHeadIsRetriedLikeACutStream) {
  const WallTime now = ManualClock().now();
  // Builds the same connection failure for each stage, so that only the stage and the kind can
  // change the decision.
  const auto failure = [](TransportStage stage, TransportFailure::Kind kind = TransportFailure::Kind::connection) {
    TransportFailure t{kind, 56, "Connection reset by peer"};
    t.stage = stage;
    return ModelError(t);
  };
  recovery::State state;
  // Once the head had arrived, the failure is reported as "truncated", like a stream that ended
  // too early.
  const recovery::Action first = recovery::decide(failure(TransportStage::headReceived), state, {true, false, false, false}, now);
  EXPECT_EQ(first.kind, Kind::retryStream);
  EXPECT_EQ(first.text, "truncated");
  const recovery::Action second = recovery::decide(failure(TransportStage::headReceived), state, {}, now);
  EXPECT_EQ(second.kind, Kind::fail);
  EXPECT_EQ(second.text, "Connection reset by peer");
  // Both kinds of cut use the same flag, so a transport failure followed by an idle stream does
  // not get two retries.
  EXPECT_EQ(recovery::decide(kIdle, state, {}, now).kind, Kind::fail) << "one cut retried per turn, of either kind";

  // Each of these fails at the first try with a fresh state. The last one had received the head,
  // but a cancelled transfer is not retried.
  for (const ModelError& kept : {failure(TransportStage::neverSent), failure(TransportStage::sent),
                                 failure(TransportStage::headReceived, TransportFailure::Kind::canceled)}) {
    recovery::State fresh;
    EXPECT_EQ(recovery::decide(kept, fresh, {}, now).kind, Kind::fail) << kept.describe();
    // The failure that ends the run tells how far its request had got.
    EXPECT_EQ(fresh.requestStage, kept.transport()->stage);
  }
  recovery::State other;
  // A stage left from an earlier failure must be cleared, or it would be reported for a call that
  // did get an answer.
  other.requestStage = TransportStage::sent;
  (void)recovery::decide(ProviderError::http(500, "boom"), other, {}, now);
  EXPECT_EQ(other.requestStage, std::nullopt) << "an answered call is no transport failure";
}

TEST(ModelCallRecovery, RateLimitsAreWaitedOutTwicePerRunOnTheClock) {
  ManualClock clock;
  recovery::State state;
  std::vector<Kind> kinds;
  // Two waits are allowed, so the third pass has to fail and leave the loop.
  for (int call = 0; call < 3; ++call) {
    const recovery::Action a = recovery::decide(k429, state, {}, clock.now());
    kinds.push_back(a.kind);
    if (a.kind != Kind::waitRateLimit) {
      EXPECT_EQ(a.text, rate_limit::notice);
      break;
    }
    rate_limit::sleep(a.seconds, clock, {});
    // The retry is counted here and not in decide. Without this call the limit of two would not be
    // reached.
    ASSERT_TRUE(recovery::retryAfterWait(state, false));
  }
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::waitRateLimit, Kind::waitRateLimit, Kind::fail}));
  // With no usable retry-after value the wait doubles: 2 s, then 4 s.
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{2s, 4s}));
  EXPECT_EQ(state.errorKind, "rate_limited");

  struct Case {
    std::string retryAfter;
    double seconds;
  };
  // A retry-after value is followed up to 30 seconds, so 120 becomes 30. Zero is a valid value and
  // means an immediate retry, not the 2 s used when the value is empty.
  for (const Case& c : {Case{"120", 30.0}, Case{"0", 0.0}, Case{"7", 7.0}}) {
    recovery::State fresh;
    const recovery::Action a = recovery::decide(ProviderError::rateLimited(c.retryAfter, ""), fresh, {}, clock.now());
    EXPECT_EQ(a.kind, Kind::waitRateLimit);
    EXPECT_EQ(a.seconds, c.seconds) << c.retryAfter;
  }
  recovery::State afterOutput;
  // The state is fresh and has both waits left, so it is the output already shown that makes this
  // fail.
  const recovery::Action late = recovery::decide(k429, afterOutput, {true, true, false, false}, clock.now());
  EXPECT_EQ(late.kind, Kind::fail);
  EXPECT_EQ(late.text, rate_limit::notice);
  // A stop during the wait ends the run as cancelled, the retry uncounted.
  recovery::State stopped;
  EXPECT_FALSE(recovery::retryAfterWait(stopped, true));
  EXPECT_EQ(stopped.rateLimitRetries, 0);
}

TEST(ModelCallRecovery, ContextOverflowCompactsOncePerRunWhenALimitIsSet) {
  const WallTime now = ManualClock().now();
  const std::string hinted = std::string(compaction::overflowHint) + ": " + kOverflow.describe();
  // The third flag says whether a limit is set. It is off here, so the overflow fails at once,
  // with the hint put before the error's own description.
  recovery::State without;
  recovery::Action a = recovery::decide(kOverflow, without, {false, true, false, false}, now);
  EXPECT_EQ(a.kind, Kind::fail);
  EXPECT_EQ(a.text, hinted);
  EXPECT_EQ(without.errorKind, "context_overflow");

  recovery::State with;
  const recovery::Call limited{false, true, true, false};
  // Asking for the compaction already uses it up in the state, whether or not the caller then
  // manages to compact.
  EXPECT_EQ(recovery::decide(kOverflow, with, limited, now).kind, Kind::compactOverflow);
  // After a successful compaction a second overflow is not compacted again.
  a = recovery::decide(kOverflow, with, limited, now);
  EXPECT_EQ(a.kind, Kind::fail);
  EXPECT_EQ(a.text, hinted);

  // A vetoed or failed compaction goes on at the rate-limit step.
  recovery::State vetoed;
  ASSERT_EQ(recovery::decide(kOverflow, vetoed, limited, now).kind, Kind::compactOverflow);
  // A plain overflow has no rate limit to wait for, so going on ends in the same hinted failure.
  EXPECT_EQ(recovery::continueAfterCompaction(kOverflow, vetoed, limited, now).text, hinted);
  // The fourth flag means the run was stopped, and it goes before the failure.
  EXPECT_EQ(recovery::continueAfterCompaction(kOverflow, vetoed, {false, true, true, true}, now).kind, Kind::cancel);

  // Both a rate limit and an overflow: compaction first, then the wait.
  const ModelError both = ProviderError::rateLimited("", "{\"error\":\"context_length_exceeded\"}");
  recovery::State mixed;
  // The wait is held back until compaction is out of the way, since repeating the same prompt
  // would overflow again.
  ASSERT_EQ(recovery::decide(both, mixed, limited, now).kind, Kind::compactOverflow);
  EXPECT_EQ(recovery::continueAfterCompaction(both, mixed, limited, now).kind, Kind::waitRateLimit);
  // Output already arrived: no compaction.
  recovery::State streamed;
  EXPECT_EQ(recovery::decide(kOverflow, streamed, {true, true, true, false}, now).kind, Kind::fail);
}

TEST(ModelCallRecovery, OtherFailuresEndWithTheirTexts) {
  const WallTime now = ManualClock().now();
  struct Case {
    std::string name;
    ModelError error;
    recovery::Call call;
    Kind kind;
    std::string text;
  };
  // The last case has the same error as the plain one and differs in its call flags: a stopped run
  // ends as cancelled, with no text, whatever the error was.
  const std::vector<Case> cases{
      {"tools not supported", ProviderError::http(400, "{\"error\":{\"code\":\"tools_not_supported\"}}"), {},
       Kind::fail, "이 서버 연결은 도구를 지원하지 않습니다."},
      {"renewed session", SessionRenewed{}, {}, Kind::fail, std::string(SessionRenewed::text)},
      {"plain error", ProviderError::http(500, "boom"), {}, Kind::fail, ProviderError::http(500, "boom").describe()},
      {"cancellation error", Cancellation{}, {}, Kind::cancel, ""},
      {"stopped run", ProviderError::http(500, "boom"), {false, true, false, true}, Kind::cancel, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so no retry used up earlier can change the outcome.
    recovery::State state;
    const recovery::Action a = recovery::decide(c.error, state, c.call, now);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.text, c.text);
  }
}

}  // namespace
}  // namespace quv
