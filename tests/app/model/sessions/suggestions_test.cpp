// Next-prompt suggestions after a run of the shown session: the runs come from the fed engine and the
// suggestion call goes to the session's scripted provider.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <gtest/gtest.h>

#include <chrono>

#include "../side_calls.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::assistant;
using test::result;
using test::SendRig;

// One successful run of the shown session that answers `answer`.
void run(SendRig& r, const std::string& answer = "Done: the parser is fixed.") {
  // The stream count is taken before sending, since only a new stream belongs to this run. Feeding
  // earlier would address a run that has already ended.
  const std::size_t before = r.feeds->size();
  ASSERT_TRUE(r.model().send("fix the parser"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == before + 1; }));
  r.feed({assistant(answer), result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
}

// The scripted answer is wrapped in quotation marks and the published line is not: `"now run the
// tests"` becomes `now run the tests`. The call uses the session's model, and its tokens are
// booked under the session's id.
TEST(Suggestions, ASuccessfulRunOfTheShownSessionPublishesTheLine) {
  SendRig r;
  r.provider->add(test::script::text("\"now run the tests\""));
  run(r);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().suggestion->has_value(); }));
  EXPECT_EQ(**r.f.s().suggestion, "now run the tests");
  ASSERT_EQ(r.provider->requests().size(), 1u);
  EXPECT_EQ(r.provider->requests()[0].model, "m1");
  EXPECT_EQ(r.f.s().suggestionUsage.at(r.id), (Usage{10, 5}));
}

// Each case has a usable answer scripted, so a call made by mistake would show up in the requests
// and could publish a line.
TEST(Suggestions, NoneForAGoalOrWhenSwitchedOffOrAfterAFailedRun) {
  const struct {
    const char* name;
    // Runs before the message is sent, so the goal, proposal or setting is in place when the run
    // ends.
    std::function<void(SendRig&)> before;
    RunResult::Subtype subtype;
  } cases[] = {
      {"active goal",
       [](SendRig& r) {
         r.model().goalController(r.meta())->set("X");
       },
       RunResult::Subtype::success},
      {"pending proposal", [](SendRig& r) { ASSERT_TRUE(r.model().goalController(r.meta())->propose("do Y")); },
       RunResult::Subtype::success},
      {"setting off", [](SendRig& r) { r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false)); },
       RunResult::Subtype::success},
      {"failed run", [](SendRig&) {}, RunResult::Subtype::error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    c.before(r);
    r.provider->add(test::script::text("now run the tests"));
    ASSERT_TRUE(r.model().send("fix the parser"));
    ASSERT_TRUE(r.started());
    r.feed({assistant("Done."), result(c.subtype)});
    ASSERT_TRUE(r.close());
    // The condition never holds, so this simply keeps the loop turning for 100 ms. Without it the
    // checks below could pass just because a call had not started yet.
    test::pumpUntil([] { return false; }, 100ms);
    EXPECT_TRUE(r.provider->requests().empty());
    EXPECT_FALSE(r.f.s().suggestion->has_value());
  }
}

TEST(Suggestions, AMultiLineAnswerIsDroppedAndItsUsageCounted) {
  SendRig r;
  r.provider->add(test::script::text("run the tests\nthen commit"));
  run(r);
  // The usage is the only visible sign that the answer has been handled, as nothing is published.
  // The extra turns then give a wrongly published line time to appear.
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().suggestionUsage.contains(r.id); }));
  test::pumpTurns(5);
  EXPECT_FALSE(r.f.s().suggestion->has_value());
}

TEST(Suggestions, AnAnswerOvertakenBySendingOrAnotherSessionIsDroppedAndItsUsageCounted) {
  for (const bool bySelection : {false, true}) {
    SCOPED_TRACE(bySelection ? "another session shown" : "a message sent");
    SendRig r;
    const SessionMeta other = r.f.newSession("q");
    // The provider reports its usage and then hangs, so the suggestion is still under way when the
    // user moves on and its tokens are already known.
    r.provider->add(test::usageThenStall());
    run(r);
    ASSERT_TRUE(test::pumpUntil([&] { return r.provider->requests().size() == 1; }));
    test::letTheCallRead();

    if (bySelection) {
      // The other session was created through the fixture, so the list is reloaded before it is
      // opened.
      r.model().reloadSessions();
      r.model().openSession(other.id);
    } else {
      ASSERT_TRUE(r.model().send("next"));
    }
    const auto overtaken = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().suggestionUsage.contains(r.id); }));
    EXPECT_LT(std::chrono::steady_clock::now() - overtaken, 1s) << "the stalled call stops, not the provider";
    EXPECT_EQ(r.f.s().suggestionUsage.at(r.id), (Usage{10, 5}));
    test::pumpTurns(5);
    EXPECT_FALSE(r.f.s().suggestion->has_value());
    // Only sending starts a second run. It is cancelled and closed here so that no run is left
    // open when the rig goes away.
    if (!bySelection) {
      // The follow-up run's stream may open only now: feeding before it would go to the ended run.
      ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));
      r.feed({result(RunResult::Subtype::cancelled)});
      ASSERT_TRUE(r.close());
    }
  }
}

}  // namespace
}  // namespace quv::app
