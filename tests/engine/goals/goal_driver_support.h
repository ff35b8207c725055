// A goal session whose verifier is a scripted model on the session's clock, and
// the scripts of its answers.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "goal_test_support.h"
#include "support/scripted_provider.h"

namespace quv::goals {

// A verifier answer; it reports 15 tokens.
inline test::Script verdict(std::string_view decision, std::string_view reason = "r") {
  return test::script::text(JSONValue(JSONObject{{"decision", decision}, {"reason", reason}}).jsonString());
}
inline constexpr std::int64_t verdictTokens = 15;

// Blocks (in real time, at most ten seconds for each sleep) until a sleep of
// each of `lengths` has started on `clock`. A side call's timer sleeps only
// when its answer is slow to come, so counting sleeps cannot say which call is
// waiting; their lengths can.
inline bool waitForSleepsOf(const ManualClock &clock, const std::vector<Duration> &lengths) {
  for (std::uint64_t count = 1;; ++count) {
    if (!clock.waitForSleeps(count)) return false;
    const std::vector<Duration> started = clock.sleeps();
    if (std::all_of(lengths.begin(), lengths.end(), [&](Duration length) {
          return std::find(started.begin(), started.end(), length) != started.end();
        })) {
      return true;
    }
    count = started.size();
  }
}

class Driver : public GoalSession {
 public:
  explicit Driver(GoalOptions options = {}) : GoalSession(options), options(options) { useVerifier(); }

  void useVerifier() { goal().configure(options, GoalVerifierTarget{verifier, "judge"}); }
  std::optional<std::string> turn(std::int64_t segmentTools, std::int64_t turns, Usage usage = {},
                                  std::stop_token stop = {}) {
    return goal().nextTurn("final", segmentTools, turns, usage, std::move(stop));
  }
  // Arms a goal and starts a run.
  void arm(std::string objective = "objective") {
    goal().set(std::move(objective));
    goal().startRun();
  }
  // A tool result the model may cite; gives its uuid.
  std::string fact(std::string text = "tests pass") {
    return appendMessage(Role::user, {ToolResultBlock{"t", std::move(text), false}});
  }
  // Files a terminal proposal citing a new tool result.
  void propose(std::string status, std::string reason = "done", std::string blockerKind = "") {
    const std::string ref = fact();
    auto filed = goal().update(status, reason, {ref}, blockerKind);
    ASSERT_TRUE(filed) << filed.error().message;
  }
  std::size_t verifierCalls() const { return verifier->requests().size(); }

  GoalOptions options;
  std::shared_ptr<test::ScriptedProvider> verifier =
      std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{}, clock.get());
};

}  // namespace quv::goals
