/*
 * Drives the connection badge, the event broadcast and the reconnector in fake time, so waits of
 * seconds or hours take no real time and can be checked to the millisecond. A reported loss makes
 * the reconnector ask its owner for attempts, and the scripted owner answers at once or holds the
 * attempt for the test. Failures lead to timed waits, refusals to a token renewal, and
 * connectivity events cut a wait short. The real event loop is turned only where a change, such as
 * one of the network, has to be delivered through it.
 */
#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <cmath>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/connection_status.h"
#include "app/model/runtime/reconnector.h"
#include "support/app/event_loop.h"
#include "support/app/fake_desktop.h"
#include "support/app/fake_time.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

using Badge = ConnectionBadge;
using Result = ReconnectAttemptResult;

// Rounds instead of cutting off: a sum of fractions can fall just short of a whole millisecond,
// and 2.02 s should read as 2020, not 2019.
long long ms(double seconds) { return std::llround(seconds * 1000); }

// The owner of a connection: answers attempts and token renewals from a script, or holds an attempt until the
// test answers it. It records what the reconnector asked of it, with the fake time of each attempt.
class Owner {
 public:
  explicit Owner(test::FakeTime& time) : time_(time) {}
  // Resuming lets a suspended attempt run to its end instead of leaving its frame behind. It is a
  // loop because an answer may lead straight to another held attempt.
  ~Owner() {
    // Held attempts end with the owner; the reconnector, gone or moved on, drops their answers.
    while (held()) answer(Result::failed);
  }

  std::deque<Result> script;          // one answer per attempt; none left: the attempt is held
  std::deque<bool> renewals;          // one answer per token renewal; none left: it fails
  std::vector<long long> attempts;    // when each attempt started (ms of fake time)
  int refreshes = 0;
  int signIns = 0;
  // True for up and false for down, in the order reported, so a repeated report shows as an extra
  // entry.
  std::vector<bool> reports;

  // The callbacks keep `this`, so the owner must stay at its address and outlive the reconnector
  // built from them. The stop token is passed on but not acted upon: an attempt goes on after a
  // stop, which lets tests deliver an answer too late.
  Reconnector::Calls calls() {
    return {.attempt = [this](std::stop_token stop) { return attempt(stop); },
            .refreshToken = [this](std::stop_token stop) { return refresh(stop); },
            .signInNeeded = [this] { ++signIns; },
            .report = [this](bool up) { reports.push_back(up); }};
  }

  bool held() const { return static_cast<bool>(waiter_); }
  void answer(Result result) {
    ASSERT_TRUE(held());
    // Stored before the resume, since the awaiting attempt reads it as soon as it continues.
    heldResult_ = result;
    // The handle is cleared before resuming because the resumed code runs inside this call and may
    // start a new held attempt; clearing it afterwards would lose that one.
    std::exchange(waiter_, nullptr).resume();
  }

 private:
  // Awaiter that always suspends and leaves its handle with the owner. The attempt then sleeps
  // until `answer` resumes it directly, with no event loop turn in between.
  struct Hold {
    Owner& owner;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { owner.waiter_ = handle; }
    Result await_resume() const noexcept { return owner.heldResult_; }
  };

  // The time is noted before the answer is chosen, so held attempts count as well. A scripted
  // answer completes without suspending, which is why tests can check the outcome right after
  // `connectionLost()`.
  QCoro::Task<Result> attempt(std::stop_token) {
    attempts.push_back(ms(time_.now()));
    if (!script.empty()) {
      const Result result = script.front();
      script.pop_front();
      co_return result;
    }
    co_return co_await Hold{*this};
  }
  // Never suspends, so a refusal, its renewal and the next scripted attempt all happen within one
  // call.
  QCoro::Task<bool> refresh(std::stop_token) {
    ++refreshes;
    bool renewed = false;
    if (!renewals.empty()) {
      renewed = renewals.front();
      renewals.pop_front();
    }
    co_return renewed;
  }

  test::FakeTime& time_;
  // Null when no attempt is held. There is room for one handle only, in line with a reconnector
  // that runs one attempt at a time.
  std::coroutine_handle<> waiter_;
  Result heldResult_ = Result::failed;
};

// The order of the members matters: each uses those above it when it is built, and destruction
// runs the other way. The reconnector goes first, then the owner whose callbacks it holds, then
// the clock and the environment.
struct Rig {
  std::unique_ptr<test::TestEnv> env = test::makeTestEnv();
  test::FakeTime time;
  ConnectionEvents& events = *env->env.connectionEvents;
  Owner owner{time};
  std::unique_ptr<Reconnector> reconnector = make(owner);

  // The jitter's unit is fixed: 0.5 gives the plain steps.
  std::unique_ptr<Reconnector> make(Owner& of, double unit = 0.5) {
    return std::make_unique<Reconnector>(events, time.timers(), of.calls(), [unit] { return unit; });
  }
};

TEST(ConnectionStatus, TheBadgeFollowsTheJoinedOutageInFakeTime) {
  enum class Op { lose, restore, offline, online, clear, look };
  struct Step {
    double at;
    Op op;
    // The exact connection name for a loss or a return, a prefix for `clear`, and unused for the
    // other steps.
    std::string_view name;
    Badge badge;  // right after the step
  };
  struct Case {
    std::string_view what;
    std::vector<Step> steps;
    // A change brought by the passing of time comes 20 ms after its limit: a loss at 0 shows at
    // 2000 + 20 = 2020, and a badge connected at 5000 goes at 6020. A change brought by a report
    // carries the time of that report.
    std::vector<std::pair<long long, Badge>> changes;  // every change of the badge, at its fake time in ms
  };
  const Case cases[] = {
      {"a drop healed within 2 s shows nothing, not even connected",
       {{0, Op::lose, "models", Badge::hidden}, {1.5, Op::restore, "models", Badge::hidden},
        {10, Op::look, "", Badge::hidden}},
       {}},
      {"a first outage: connecting after 2 s, connected for 1 s",
       {{0, Op::lose, "models", Badge::hidden},
        {1.9, Op::look, "", Badge::hidden},
        {2.1, Op::look, "", Badge::connecting},
        {5, Op::restore, "models", Badge::connected},
        {5.9, Op::look, "", Badge::connected},
        {6.1, Op::look, "", Badge::hidden}},
       {{2020, Badge::connecting}, {5000, Badge::connected}, {6020, Badge::hidden}}},
      {"once any outage has ended, even a blip, a later one is reconnecting",
       {{0, Op::lose, "account", Badge::hidden}, {1, Op::restore, "account", Badge::hidden},
        {3, Op::lose, "account", Badge::hidden}, {5.1, Op::look, "", Badge::reconnecting}},
       {{5020, Badge::reconnecting}}},
      {"offline while the network is down, connecting once it is back",
       {{0, Op::offline, "", Badge::hidden},
        {0, Op::lose, "models", Badge::hidden},
        {2.1, Op::look, "", Badge::offline},
        {3, Op::online, "", Badge::connecting},
        {4, Op::restore, "models", Badge::connected},
        {10, Op::look, "", Badge::hidden}},
       {{2020, Badge::offline}, {3000, Badge::connecting}, {4000, Badge::connected}, {5020, Badge::hidden}}},
      {"two losses: the badge counts from the first and stays until both are back",
       {{0, Op::lose, "models", Badge::hidden},
        {1.5, Op::lose, "mcp", Badge::hidden},
        {2.1, Op::look, "", Badge::connecting},
        {3, Op::restore, "models", Badge::connecting},
        {4, Op::restore, "mcp", Badge::connected},
        {6, Op::look, "", Badge::hidden}},
       {{2020, Badge::connecting}, {4000, Badge::connected}, {5020, Badge::hidden}}},
      {"clearing the dispatch family keeps the badge for models",
       {{0, Op::lose, "dispatch.one", Badge::hidden},
        {0, Op::lose, "dispatch.two", Badge::hidden},
        {0, Op::lose, "models", Badge::hidden},
        {2.1, Op::look, "", Badge::connecting},
        {3, Op::clear, "dispatch.", Badge::connecting},
        {4, Op::restore, "models", Badge::connected},
        {6, Op::look, "", Badge::hidden}},
       {{2020, Badge::connecting}, {4000, Badge::connected}, {5020, Badge::hidden}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    Rig rig;
    test::FakeNetworkMonitor network(*rig.env->env.reachability);
    rig.events.startIfNeeded();
    ConnectionStatus status(rig.events, rig.time.timers());
    std::vector<std::pair<long long, Badge>> changes;
    QObject::connect(&status, &ConnectionStatus::badgeChanged,
                     [&](Badge badge) { changes.emplace_back(ms(rig.time.now()), badge); });
    for (const auto& step : c.steps) {
      // Timers due on the way fire before the step acts, so their changes are recorded at their
      // own time and not at the step's.
      rig.time.advanceTo(step.at);
      switch (step.op) {
        case Op::lose: status.set(step.name, false); break;
        case Op::restore: status.set(step.name, true); break;
        case Op::offline:
        case Op::online: {
          const bool offline = step.op == Op::offline;
          network.set(!offline);
          // The network change arrives through the real event loop. Fake time stands still
          // meanwhile, so the badge change is still stamped with the step's time.
          ASSERT_TRUE(test::pumpUntil([&] { return rig.events.isOffline() == offline; }));
          break;
        }
        case Op::clear: status.clear(step.name); break;
        case Op::look: break;
      }
      EXPECT_EQ(status.badge(), step.badge) << "at " << step.at;
      // The shared outage's loss time is held exactly while something is lost.
      EXPECT_EQ(status.display().lostAt.has_value(), !status.lost().empty()) << "at " << step.at;
    }
    // Comparing the whole list also rules out extra signals, such as one repeating the same badge.
    EXPECT_EQ(changes, c.changes);
  }
}

TEST(ConnectionStatus, ClearingAFamilyForgetsOnlyItsNames) {
  Rig rig;
  ConnectionStatus status(rig.events, rig.time.timers());
  status.set("dispatch.one", false);
  status.set("dispatch.two", false);
  status.set("models", false);
  status.set("dispatcher", false);  // not of the family: the prefix ends with the point
  status.clear("dispatch.");
  EXPECT_EQ(status.lost(), (std::set<std::string, std::less<>>{"dispatcher", "models"}));
  // The names that stay lost keep the outage that began at 0, so clearing the others does not
  // restart the 2 s.
  rig.time.advanceTo(2.1);
  EXPECT_EQ(status.badge(), Badge::connecting);
}

TEST(ConnectionRuntime, NothingPollsWhileAllIsWellAndOneRedrawAtMostDuringAnOutage) {
  Rig rig;
  rig.events.startIfNeeded();
  ConnectionStatus status(rig.events, rig.time.timers());
  // Reporting a connection up that was never lost must start no timer.
  status.set("models", true);
  status.set("account", true);
  rig.time.advanceTo(3600);
  EXPECT_EQ(rig.time.firings(), 0u);
  EXPECT_EQ(rig.time.pending(), 0u);

  // An outage with reports coming and going: one redraw timer at most, firing once when the badge shows.
  const double start = rig.time.now();
  status.set("models", false);
  EXPECT_EQ(rig.time.pending(), 1u);
  for (double at : {0.4, 0.8, 1.2, 1.6}) {
    rig.time.advanceTo(start + at);
    // Down at 0.4, up at 0.8 and down again at 1.2 and 1.6: "mcp" flaps and ends up lost, while
    // "models" keeps the one outage going throughout.
    status.set("mcp", at == 0.8);
    status.set("account", true);
    EXPECT_LE(rig.time.pending(), 1u);
  }
  // The badge shows shortly after 2 s; the rest of the hour must add no firing, as the shown badge
  // needs no refresh.
  rig.time.advanceTo(start + 3600);
  EXPECT_EQ(status.badge(), Badge::connecting);
  EXPECT_EQ(rig.time.firings(), 1u);
  EXPECT_EQ(rig.time.pending(), 0u);
  EXPECT_FALSE(status.redrawPending());
  // The end of the outage: one more redraw, when the connected badge goes.
  status.set("models", true);
  // "mcp" was last reported down, so the outage ends only with this second return. The connected
  // badge shows at once, and the second firing takes it away.
  status.set("mcp", true);
  EXPECT_EQ(status.badge(), Badge::connected);
  rig.time.advanceBy(3600);
  EXPECT_EQ(status.badge(), Badge::hidden);
  EXPECT_EQ(rig.time.firings(), 2u);
  EXPECT_EQ(rig.time.pending(), 0u);
}

TEST(ConnectionEvents, ABroadcastCallsEveryHandlerItStartedWithOnceAndNoOther) {
  Rig rig;
  std::vector<std::string> heard;
  // Captured by reference, because a handler needs a key that is known only after `listen` has
  // returned.
  ConnectionEvents::Key self = 0, removed = 0;
  self = rig.events.listen([&](ReconnectEvent) {
    heard.push_back("self-removing");
    rig.events.remove(self);
  });
  rig.events.listen([&](ReconnectEvent) {
    heard.push_back("adding");
    rig.events.listen([&](ReconnectEvent) { heard.push_back("added"); });
  });
  rig.events.listen([&](ReconnectEvent) {
    heard.push_back("removing");
    rig.events.remove(removed);
  });
  // Registered last, so it is still to be called when the handler before it removes it.
  removed = rig.events.listen([&](ReconnectEvent) { heard.push_back("removed"); });
  ASSERT_TRUE(rig.events.listens(self));

  rig.events.broadcast(ReconnectEvent::tokenRenewed);
  // The removed handler is heard all the same and the added one is not: the broadcast goes by the
  // handlers present when it began.
  EXPECT_EQ(heard, (std::vector<std::string>{"self-removing", "adding", "removing", "removed"}));
  heard.clear();
  rig.events.broadcast(ReconnectEvent::tokenRenewed);
  // Both removals now show. "adding" has registered a second new handler during this round, but
  // only the one from the first round is heard.
  EXPECT_EQ(heard, (std::vector<std::string>{"adding", "removing", "added"}));
}

TEST(Reconnector, ALossDuringACycleIsIgnoredAndReportsDownOnce) {
  Rig rig;
  // The script is empty, so this first attempt is held and the second loss falls in the middle of
  // it.
  rig.reconnector->connectionLost();
  rig.reconnector->connectionLost();
  EXPECT_EQ(rig.owner.attempts.size(), 1u);
  EXPECT_TRUE(rig.reconnector->listening());
  rig.owner.answer(Result::failed);
  EXPECT_EQ(rig.reconnector->phase(), ReconnectMachine::Phase::waiting);
  // Half a second into the 1 s wait, this loss must neither start an attempt early nor report down
  // a second time.
  rig.reconnector->connectionLost();
  rig.time.advanceTo(0.5);
  EXPECT_EQ(rig.owner.attempts.size(), 1u);
  EXPECT_EQ(rig.owner.reports, std::vector<bool>{false});

  // The wait ends, the attempt works: up again, and no longer listening.
  rig.time.advanceTo(1.0);
  ASSERT_EQ(rig.owner.attempts, (std::vector<long long>{0, 1000}));
  rig.owner.answer(Result::success);
  EXPECT_EQ(rig.owner.reports, (std::vector<bool>{false, true}));
  EXPECT_FALSE(rig.reconnector->listening());
  EXPECT_EQ(rig.events.handlerCount(), 0u);
  EXPECT_EQ(rig.reconnector->failures(), 0);
}

// Each trigger fires 500 ms into a 1 s wait, so an attempt at 500 instead of 1000 can only come
// from the event.
TEST(Reconnector, EachConnectivityEventEndsAWaitWithAnAttemptAtOnce) {
  struct Trigger {
    std::string_view what;
    std::function<void(Rig&)> fire;
  };
  const Trigger triggers[] = {
      {"network restored",
       [](Rig& rig) {
         test::FakeNetworkMonitor network(*rig.env->env.reachability);
         network.set(false);
         // Lets the loss be delivered first, so that the return that follows counts as a change.
         test::pumpTurns(3);
         network.set(true);
       }},
      {"app became active",
       [](Rig& rig) {
         // Goes inactive first, so that the next report is a real change to active.
         rig.env->env.focus->report(false);
         rig.env->env.focus->report(true);
       }},
      {"woke from sleep",
       [](Rig& rig) {
         test::FakeSleepSource logind(*rig.env->env.power);
         logind.prepareForSleep(true);
         logind.prepareForSleep(false);
       }},
      {"another connection renewed its token",
       [](Rig& rig) {
         Owner second(rig.time);
         // The second connection is refused, renews its token and succeeds, all within
         // `connectionLost()`. The renewal is what the waiting first reconnector hears.
         second.script = {Result::unauthorized, Result::success};
         second.renewals = {true};
         auto reconnector = rig.make(second);
         reconnector->connectionLost();
         EXPECT_EQ(second.refreshes, 1);
         EXPECT_EQ(second.reports, (std::vector<bool>{false, true}));
       }},
  };
  for (const auto& trigger : triggers) {
    SCOPED_TRACE(std::string(trigger.what));
    Rig rig;
    // One failure starts the wait; the attempt that the event brings finds no answer left and is
    // held, so no new wait hides a timer left behind.
    rig.owner.script = {Result::failed};
    rig.reconnector->connectionLost();
    ASSERT_EQ(rig.reconnector->phase(), ReconnectMachine::Phase::waiting);
    rig.time.advanceTo(0.5);
    trigger.fire(rig);
    // Pumped because the network trigger comes through the event loop.
    ASSERT_TRUE(test::pumpUntil([&] { return rig.owner.attempts.size() == 2; }));
    EXPECT_EQ(rig.owner.attempts, (std::vector<long long>{0, 500}));
    EXPECT_EQ(rig.time.pending(), 0u) << "the back-off wait is cancelled";
    // Passes the 1000 ms at which the dropped wait would have ended: no third attempt may follow.
    rig.time.advanceTo(10);
    EXPECT_EQ(rig.owner.attempts.size(), 2u);
  }
}

TEST(Reconnector, ARefusalRenewsTheTokenOnceThenAsksForSignInOnce) {
  struct Case {
    std::string_view what;
    std::deque<Result> script;
    std::deque<bool> renewals;
    std::size_t attempts;
  };
  // In the first case the renewed token is refused too, and that leads to sign-in instead of a
  // second renewal. In the second there is no new token, so no second attempt is made.
  const Case cases[] = {
      {"a second refusal after a renewal", {Result::unauthorized, Result::unauthorized}, {true}, 2},
      {"a failed renewal", {Result::unauthorized}, {false}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    Rig rig;
    rig.owner.script = c.script;
    rig.owner.renewals = c.renewals;
    rig.reconnector->connectionLost();
    EXPECT_EQ(rig.owner.attempts.size(), c.attempts);
    EXPECT_EQ(rig.owner.refreshes, 1);
    EXPECT_EQ(rig.owner.signIns, 1);
    EXPECT_FALSE(rig.reconnector->enabled());
    EXPECT_FALSE(rig.reconnector->listening());

    // Given up: losses are ignored until stop() enables it again.
    rig.reconnector->connectionLost();
    rig.time.advanceTo(100);
    EXPECT_EQ(rig.owner.attempts.size(), c.attempts);
    EXPECT_EQ(rig.owner.reports, std::vector<bool>{false});
    EXPECT_EQ(rig.owner.signIns, 1);
    rig.reconnector->stop();
    rig.owner.script = {Result::success};
    rig.reconnector->connectionLost();
    EXPECT_EQ(rig.owner.attempts.size(), c.attempts + 1);
    // The first entry is from the cycle given up; the new cycle reports down afresh and then up.
    EXPECT_EQ(rig.owner.reports, (std::vector<bool>{false, false, true}));
  }
}

TEST(Reconnector, StopDropsTheWaitOrTheAttemptAndStartsOverAtNoFailures) {
  {
    SCOPED_TRACE("during a wait");
    Rig rig;
    // Answers for the attempts at 0, 1000 and 10000 ms; the one at 11000 finds none left and is
    // held, which ends the series.
    rig.owner.script = {Result::failed, Result::failed, Result::failed};
    rig.reconnector->connectionLost();
    rig.time.advanceTo(1.0);  // the second attempt fails too: the wait is now 2 s
    ASSERT_EQ(rig.reconnector->failures(), 2);
    rig.time.advanceTo(1.5);
    // Without the stop the 2 s wait begun at 1.0 would end at 3.0 with a third attempt.
    rig.reconnector->stop();
    EXPECT_EQ(rig.time.pending(), 0u);
    EXPECT_FALSE(rig.reconnector->listening());
    rig.time.advanceTo(10);
    EXPECT_EQ(rig.owner.attempts.size(), 2u);
    rig.reconnector->connectionLost();
    // One and not three: the new loss fails at once, counted from zero.
    EXPECT_EQ(rig.reconnector->failures(), 1);
    rig.time.advanceTo(20);
    // Back to the first step: 1 s after the new cycle's first failure.
    EXPECT_EQ(rig.owner.attempts, (std::vector<long long>{0, 1000, 10000, 11000}));
  }
  {
    SCOPED_TRACE("during an attempt");
    Rig rig;
    rig.reconnector->connectionLost();
    ASSERT_TRUE(rig.owner.held());
    rig.reconnector->stop();
    // The owner's attempt is still suspended after the stop, so its success does arrive, but it
    // belongs to a cycle that is over and must not report up.
    rig.owner.answer(Result::success);  // too late: dropped
    EXPECT_EQ(rig.owner.reports, std::vector<bool>{false});
    EXPECT_EQ(rig.reconnector->phase(), ReconnectMachine::Phase::idle);
    rig.reconnector->connectionLost();
    ASSERT_TRUE(rig.owner.held());
    rig.reconnector->stop();
    rig.owner.answer(Result::failed);  // dropped as well: no wait starts
    EXPECT_EQ(rig.time.pending(), 0u);
    EXPECT_EQ(rig.reconnector->failures(), 0);
    EXPECT_EQ(rig.owner.attempts.size(), 2u);
    EXPECT_EQ(rig.owner.reports, (std::vector<bool>{false, false}));
  }
}

// The waits double from 1 s: 1, 2, 4, 8, 16, and then 30 instead of 32.
TEST(Reconnector, WaitsGrowToAboutThirtySecondsFromTheSixthFailure) {
  struct Case {
    double unit;
    std::vector<long long> waits;  // ms between attempts
  };
  // The unit scales the step from 0.8 at 0 to 1.2 at 1, after the limit is applied: 30 s becomes
  // 24 s or 36 s, so a wait may exceed 30 s.
  const Case cases[] = {
      {0.5, {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}},
      {0.0, {800, 1600, 3200, 6400, 12800, 24000, 24000, 24000}},
      {1.0, {1200, 2400, 4800, 9600, 19200, 36000, 36000, 36000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    Rig rig;
    rig.reconnector = rig.make(rig.owner, c.unit);
    // Nine failures give the eight waits compared, since a wait lies between two attempts.
    rig.owner.script.assign(c.waits.size() + 1, Result::failed);
    rig.reconnector->connectionLost();
    // Long enough for the slowest case, whose eight waits add up to 145.2 s.
    rig.time.advanceTo(300);
    std::vector<long long> waits;
    for (std::size_t i = 1; i < rig.owner.attempts.size(); ++i) {
      waits.push_back(rig.owner.attempts[i] - rig.owner.attempts[i - 1]);
    }
    // A tenth attempt, held for want of an answer, adds a ninth wait that is cut off here. A list
    // that is too short stays short and fails the comparison.
    waits.resize(std::min(waits.size(), c.waits.size()));
    EXPECT_EQ(waits, c.waits);
  }
}

TEST(Reconnector, AReconnectorThatGoesMidAttemptLeavesNoListenerAndNoTimer) {
  Rig rig;
  rig.reconnector->connectionLost();
  ASSERT_TRUE(rig.owner.held());
  rig.reconnector.reset();
  EXPECT_EQ(rig.events.handlerCount(), 0u);
  // The attempt lives on in the owner after the reconnector is gone; its answer must find nothing
  // to act on and start no wait.
  rig.owner.answer(Result::failed);
  EXPECT_EQ(rig.time.pending(), 0u);
  rig.events.broadcast(ReconnectEvent::networkRestored);
}

}  // namespace
}  // namespace quv::app
