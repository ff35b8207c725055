// Loop jobs in the app model on the manual clock: the /loop command's words, the first pass a second after a
// job is added, jobs held while a session is busy and run soon after, slash commands under the paired device's
// rules, refused sends, and the ticker ending with the last job.
#include <gtest/gtest.h>

#include <algorithm>

#include "../send_rig.h"
#include "app/model/workgroups/loops_model.h"
#include "engine/goals/loop_text.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

// The callback runs while SendRig is being built and puts the LoopsModel into the app's topics,
// which own it. The raw pointer kept here only borrows it, so it is valid no longer than the rig.
struct LoopsRig {
  app::LoopsModel* loops = nullptr;
  std::unique_ptr<SendRig> rig;

  // `fedEngine` false: the real agent over the rig's scripted provider.
  explicit LoopsRig(bool fedEngine = true) {
    rig = std::make_unique<SendRig>(fedEngine, [this](app::AppModel& m, app::ModelTopics& topics) {
      auto made = std::make_unique<app::LoopsModel>(m);
      loops = made.get();
      topics.loops = std::move(made);
    });
  }
  ModelFixture& f() { return rig->f; }
  app::AppModel& model() { return rig->model(); }
  const std::string& id() const { return rig->id; }
  ManualClock& clock() { return f().t->manualClock(); }

  // Steps the clock one second at a time until the ticker has run `count` more passes.
  bool passes(int count) {
    // The target is counted from the passes already run, so a test can call this repeatedly and
    // each call asks for that many new ones.
    const std::int64_t target = loops->passes() + count;
    // At most 20 steps are allowed per requested pass, so passes(3) gives up after 60 steps
    // instead of hanging when the ticker has ended.
    for (int i = 0; i < count * 20 && loops->passes() < target; ++i) {
      // Read before the clock moves, since a pass may run as soon as it does and would otherwise
      // be missed by the wait below.
      const std::int64_t before = loops->passes();
      // The clock moves only once the wait for a sleeper succeeds; advancing earlier could lose
      // the second for a ticker that has not gone to sleep yet. A step that brings no pass is no
      // failure, so the pump's result is dropped and the loop tries again.
      if (clock().waitForSleeps(clock().sleepCalls(), 2s)) clock().advance(1s);
      (void)pumpUntil([&] { return loops->passes() > before; }, 2s);
    }
    return loops->passes() >= target;
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& item : rig->f.s().transcript->items()) {
      if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) out.push_back(notice->text);
    }
    return out;
  }
  // Matches by prefix because the lines go on with text such as times that a test does not fix.
  int noticesStarting(std::string_view start) const {
    const auto all = notices();
    return static_cast<int>(std::ranges::count_if(all, [&](const std::string& n) { return n.starts_with(start); }));
  }
  // The state's single notice, separate from the transcript lines counted above. No notice reads
  // as an empty string.
  std::string notice() const { return rig->f.s().notice->value_or(""); }
};

TEST(Loops, TheCommandWordsAreComparedExactly) {
  LoopsRig r;
  const std::string& id = r.id();
  r.loops->loopCommand("", id);
  EXPECT_EQ(r.notice(), LoopJobs{}.list());
  EXPECT_TRUE(r.loops->loops().contains(id)) << "listing leaves an empty table";
  // Cleared so that the second listing has to set the notice itself.
  r.model().setNotice(std::nullopt);
  r.loops->loopCommand(" list \n", id);
  EXPECT_EQ(r.notice(), LoopJobs{}.list());
  EXPECT_FALSE(r.loops->tickerRunning());

  r.loops->loopCommand("List", id);
  EXPECT_EQ(r.loops->loopCount(), 1u) << "a capital letter makes it a prompt";
  EXPECT_TRUE(r.loops->tickerRunning());
  ASSERT_TRUE(r.loops->loopActivity());
  EXPECT_EQ(r.loops->loopActivity()->reason, "quv loops");
  EXPECT_EQ(r.noticesStarting("↻ loop #1: List every 10m"), 1) << "the shown session gets the added line";

  // Expected texts come from stopping on copies, which leaves the model's own table as it was.
  LoopJobs copy = r.loops->loops().at(id);
  const std::string bare = copy.stop("");
  r.loops->loopCommand("stop 2", id);
  LoopJobs again = r.loops->loops().at(id);
  EXPECT_EQ(r.notice(), again.stop(" 2"));
  r.loops->loopCommand("stop", id);
  EXPECT_EQ(r.notice(), bare);
  // Neither a number without a job nor a bare "stop" removes anything, even with a single job in
  // the table.
  EXPECT_EQ(r.loops->loopCount(), 1u);

  r.loops->loopCommand("/loop 5m /loop 1m x", id);
  EXPECT_EQ(r.loops->loopCount(), 1u);
  EXPECT_FALSE(r.notice().empty()) << "a refused text becomes the notice";
}

TEST(Loops, AJobRunsAtTheFirstPassAndTheTickerEndsWithTheLastJob) {
  LoopsRig r;
  r.loops->loopCommand("5m check the deploy", r.id());
  ASSERT_TRUE(r.passes(1));
  ASSERT_TRUE(r.rig->started()) << "due at once: the first pass sends it";
  EXPECT_EQ(r.rig->prompts->back(), "check the deploy");
  EXPECT_EQ(r.noticesStarting("↻ loop #1 (run 1): check the deploy"), 1);
  ASSERT_TRUE(r.rig->close());

  r.loops->loopCommand("stop 1", r.id());
  EXPECT_TRUE(r.loops->tickerRunning()) << "the ticker notices at its next pass";
  ASSERT_TRUE(r.passes(1));
  EXPECT_FALSE(r.loops->tickerRunning());
  EXPECT_FALSE(r.loops->loopActivity());
  // The one feed is the first run: the pass that ended the ticker sent nothing.
  EXPECT_EQ(r.rig->feeds->size(), 1u);
}

TEST(Loops, ABusySessionHoldsItsJobAndRunsItSoonAfter) {
  LoopsRig r;
  // This run takes the first feed, so the loop's prompt would show up as a second one.
  ASSERT_TRUE(r.model().send("a long task"));
  ASSERT_TRUE(r.rig->started());
  r.loops->loopCommand("1m ping", r.id());
  ASSERT_TRUE(r.passes(3));
  EXPECT_EQ(r.rig->feeds->size(), 1u) << "held while the session runs";

  // A whole interval of waiting gives one waiting line.
  ASSERT_TRUE(r.passes(62));
  EXPECT_EQ(r.noticesStarting("↻ loop #1 has waited since "), 1);
  // The waiting line appeared once the 1m interval had gone by; further passes in the same wait
  // must not repeat it.
  ASSERT_TRUE(r.passes(3));
  EXPECT_EQ(r.noticesStarting("↻ loop #1 has waited since "), 1);

  ASSERT_TRUE(r.rig->close());
  // Six one-second passes cover the five seconds within which a held job is tried again.
  ASSERT_TRUE(r.passes(6));
  ASSERT_TRUE(pumpUntil([&] { return r.rig->feeds->size() == 2; }, 5s))
      << "run within five seconds after the session's run ended";
  EXPECT_EQ(r.rig->prompts->back(), "ping");
  ASSERT_TRUE(r.rig->close());

  // A compaction anywhere holds every session's jobs.
  r.f().s().isCompacting = true;
  ASSERT_TRUE(r.passes(62));
  EXPECT_EQ(r.rig->feeds->size(), 2u);
  r.f().s().isCompacting = false;
  ASSERT_TRUE(r.passes(6));
  EXPECT_TRUE(pumpUntil([&] { return r.rig->feeds->size() == 3; }, 5s));
  ASSERT_TRUE(r.rig->close());
}

TEST(Loops, AnOpenPermissionQuestionHoldsTheJobUntilItIsAnswered) {
  // The real agent is needed here because the permission question comes from an actual tool call:
  // the first script asks for Bash and the next answers after the decision.
  LoopsRig r(false);
  Script ask;
  ask.emplace_back(ProviderEvent::block(ToolUseBlock{"c1", "Bash", JSONValue(JSONObject{{"command", "touch one.txt"}})}));
  ask.emplace_back(ProviderEvent::usage(Usage{10, 5}));
  ask.emplace_back(ProviderEvent::finished("tool_use"));
  r.rig->provider->add(std::move(ask));
  r.rig->provider->add(script::text("done"));
  r.rig->provider->add(script::text("pong"));
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(pumpUntil([&] { return r.f().s().pendingApproval->has_value(); }));

  r.loops->loopCommand("1m ping", r.id());
  ASSERT_TRUE(r.passes(62));
  EXPECT_EQ(r.noticesStarting("↻ loop #1 (run"), 0) << "held while the question is open";
  EXPECT_EQ(r.noticesStarting("↻ loop #1 has waited since "), 1);
  const auto all = r.notices();
  EXPECT_TRUE(std::ranges::any_of(all, [](const std::string& n) {
    return n.starts_with("↻ loop #1 has waited since ") && n.find(": a permission question is open — ") != std::string::npos;
  })) << ::testing::PrintToString(all);

  r.model().answer(ApprovalDecision::allowOnce());
  // The answered run must have left the table first, or the passes below would still find the
  // session busy.
  ASSERT_TRUE(pumpUntil([&] { return !r.f().s().runs->contains(r.id()); }));
  ASSERT_TRUE(r.passes(6));
  ASSERT_TRUE(pumpUntil([&] { return r.noticesStarting("↻ loop #1 (run 1): ping") == 1; }, 5s))
      << "run within five seconds after the answer ended the run";
  // The answered run's end may also start a next-prompt suggestion, a call of the same provider that can come
  // first: the loop's call is the one that carries its prompt.
  ASSERT_TRUE(pumpUntil([&] {
    return std::ranges::any_of(r.rig->provider->requests(), [](const ModelRequest& request) {
      // The emptiness checks come first, as back() and front() on an empty vector are undefined.
      const auto* text = request.messages.empty() || request.messages.back().blocks.empty()
                             ? nullptr
                             : std::get_if<TextBlock>(&request.messages.back().blocks.front());
      return text && text->text == "ping";
    });
  })) << "the loop's run reached the model";
  ASSERT_TRUE(pumpUntil([&] { return !r.f().s().runs->contains(r.id()); }));
}

TEST(Loops, AJobEndsSevenDaysAfterItWasAdded) {
  LoopsRig r;
  r.loops->loopCommand("1h ping", r.id());
  ASSERT_TRUE(r.passes(1));
  ASSERT_TRUE(r.rig->started());
  ASSERT_TRUE(r.rig->close());

  // Just short of seven days it still runs; at seven days it ends, and with it the ticker.
  ASSERT_TRUE(r.clock().waitForSleeps(r.clock().sleepCalls(), 2s));
  const std::int64_t before = r.loops->passes();
  // The first pass came one second after the job was added, so this jump lands at seven days less
  // one second (1 + 604798 = 604799 s). The single pass further down adds the last second. Many
  // hourly turns are skipped, yet they give one run, not a backlog.
  r.clock().advance(std::chrono::hours(24 * 7) - 2s);
  ASSERT_TRUE(pumpUntil([&] { return r.loops->passes() > before; }));
  ASSERT_TRUE(pumpUntil([&] { return r.rig->feeds->size() == 2; })) << "due, and not yet at its end";
  ASSERT_TRUE(r.rig->close());
  ASSERT_TRUE(r.passes(1));
  EXPECT_EQ(r.noticesStarting("↻ loop #1 ended after 7 days (ping)"), 1);
  EXPECT_EQ(r.loops->loopCount(), 0u);
  EXPECT_FALSE(r.loops->tickerRunning());
  EXPECT_FALSE(r.loops->loopActivity());
  EXPECT_EQ(r.rig->feeds->size(), 2u);
}

TEST(Loops, TwoJobsDueInOnePassRunFiveSecondsApart) {
  LoopsRig r;
  r.loops->loopCommand("1m first", r.id());
  r.loops->loopCommand("1m second", r.id());
  ASSERT_TRUE(r.passes(1));
  ASSERT_TRUE(r.rig->started());
  EXPECT_EQ(r.rig->prompts->back(), "first");
  ASSERT_TRUE(r.rig->close());
  // The first run is already closed, so what holds the second job is the gap between sends: three
  // seconds are too few, six are enough.
  ASSERT_TRUE(r.passes(3));
  EXPECT_EQ(r.rig->feeds->size(), 1u);
  ASSERT_TRUE(r.passes(3));
  ASSERT_TRUE(pumpUntil([&] { return r.rig->feeds->size() == 2; }, 5s));
  EXPECT_EQ(r.rig->prompts->back(), "second");
  ASSERT_TRUE(r.rig->close());
}

TEST(Loops, SlashCommandsFollowThePairedDeviceRules) {
  LoopsRig r;
  r.loops->loopCommand("1m /login", r.id());
  ASSERT_TRUE(r.passes(1));
  EXPECT_EQ(r.notice(), "loop: /login cannot run from a loop");
  r.model().setNotice(std::nullopt);
  // 61 passes carry the 1m job past its next due time, and the cleared notice has to come back.
  ASSERT_TRUE(r.passes(61));
  EXPECT_EQ(r.notice(), "loop: /login cannot run from a loop") << "every time it comes due";
  EXPECT_TRUE(r.rig->feeds->empty());

  r.loops->loopCommand("stop all", r.id());
  // Stopping the /login job and emptying the log leaves /help as the sole source of a
  // remotePerform entry.
  r.f().setup.log->clear();
  r.loops->loopCommand("1m /help", r.id());
  ASSERT_TRUE(r.passes(1));
  // A permitted command goes through remotePerform with the session's id and the command text.
  EXPECT_EQ(r.f().setup.log->only({"remote.remotePerform"}),
            std::vector<std::string>{"remote.remotePerform(" + r.id() + ",/help)"});
}

TEST(Loops, AClosedSessionsJobSaysTheSessionCannotTakeIt) {
  LoopsRig r;
  // A leftover text that the refusal has to replace.
  r.model().setNotice("an old notice");
  r.loops->loopCommand("1m ping", r.id());
  r.model().closeSession(r.id());
  ASSERT_TRUE(r.passes(1));
  EXPECT_EQ(r.notice(), "loop: not sent — the session cannot take a message now");
  EXPECT_EQ(r.loops->loopCount(), 1u) << "closing a session keeps its table";
}

TEST(Loops, ARefusalThatSaysWhyIsNamed) {
  LoopsRig r;
  // Marks a shell as running in the session, a refusal that brings its own reason, unlike the
  // closed session's general sentence.
  r.f().s().shellRunning = app::StringSet{r.id()};
  r.loops->loopCommand("1m ping", r.id());
  ASSERT_TRUE(r.passes(1));
  EXPECT_TRUE(r.notice().starts_with("loop: not sent — ")) << r.notice();
  EXPECT_NE(r.notice(), "loop: not sent — the session cannot take a message now");
}

}  // namespace
}  // namespace quv::test
