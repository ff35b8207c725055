#include "app/model/runtime/reconnector.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/model/runtime/connection_status.h"
#include "app/model/runtime/on_worker.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::pumpTurns;
using test::pumpUntil;
using R = ReconnectAttemptResult;

// A connection's owner with scripted answers: each attempt takes the next answer (failed when none is
// left); an attempt may be held on a worker until the test lets it go.
class Owner : public QObject {
 public:
  Owner() : reconnector(events, timers, [] { return 0.5; }, calls()) {}

  QCoro::Task<R> attempt(std::stop_token) {
    attemptsAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count());
    R result = R::failed;
    if (!answers.empty()) {
      result = answers.front();
      answers.pop_front();
    }
    if (hold.valid()) {
      auto gate = hold;
      auto wait = [gate](std::stop_token) { gate.wait(); };
      co_await onWorker(pool, this, std::move(wait));
    }
    co_return result;
  }
  QCoro::Task<bool> refresh(std::stop_token) {
    ++refreshes;
    co_return refreshWorks;
  }
  Reconnector::Calls calls() {
    return Reconnector::Calls{
        .attempt = [this](std::stop_token stop) { return attempt(stop); },
        .refreshToken = [this](std::stop_token stop) { return refresh(stop); },
        .signInNeeded = [this] { ++signInRequests; },
        .report = [this](bool up) { reports.push_back(up); },
    };
  }
  // Moves the clock once the timer thread sleeps.
  void advance(std::chrono::milliseconds d) {
    ASSERT_TRUE(clock.waitForSleeps(clock.sleepCalls()));
    clock.advance(d);
  }

  ManualClock clock{ManualClock::Sleeps::wait};
  MainTimers timers{clock};
  WorkerPool pool;
  ConnectionEvents events{nullptr, nullptr, nullptr};
  std::deque<R> answers;
  std::shared_future<void> hold;
  bool refreshWorks = false;
  std::vector<long> attemptsAt;  // ms since start
  int refreshes = 0;
  int signInRequests = 0;
  std::vector<bool> reports;
  Reconnector reconnector;
};

TEST(Reconnector, FailedAttemptsBackOffOneTwoFourEightSixteenThenThirtySeconds) {
  Owner o;
  o.answers = {R::failed, R::failed, R::failed, R::failed, R::failed, R::failed, R::failed, R::success};
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.attemptsAt.size() == 1; }));
  for (long wait : {1000L, 2000L, 4000L, 8000L, 16000L, 30000L, 30000L}) {
    const std::size_t before = o.attemptsAt.size();
    // The timer is armed once the failed attempt's answer is in.
    ASSERT_TRUE(pumpUntil([&] { return o.reconnector.machine().phase == ReconnectMachine::Phase::waiting; }));
    o.advance(std::chrono::milliseconds(wait - 1));
    pumpTurns(5);
    EXPECT_EQ(o.attemptsAt.size(), before) << "early after " << wait;
    o.clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return o.attemptsAt.size() == before + 1; })) << wait;
  }
  EXPECT_EQ(o.attemptsAt, (std::vector<long>{0, 1000, 3000, 7000, 15000, 31000, 61000, 91000}));
  ASSERT_TRUE(pumpUntil([&] { return o.reports.size() == 2; }));
  EXPECT_EQ(o.reports, (std::vector<bool>{false, true}));
  EXPECT_FALSE(o.reconnector.listening());
  EXPECT_EQ(o.reconnector.machine().failures, 0);
}

TEST(Reconnector, OneRenewalAfterARefusalThenASignInRequestAndLossesIgnoredUntilStopped) {
  Owner o;
  o.refreshWorks = true;
  o.answers = {R::unauthorized, R::unauthorized};
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.signInRequests == 1; }));
  EXPECT_EQ(o.refreshes, 1);
  EXPECT_EQ(o.attemptsAt.size(), 2u);
  EXPECT_FALSE(o.reconnector.listening());

  o.reconnector.connectionLost();  // disabled: nothing
  pumpTurns(5);
  EXPECT_EQ(o.attemptsAt.size(), 2u);
  EXPECT_EQ(o.reports, std::vector<bool>{false});

  o.reconnector.stop();
  o.answers = {R::unauthorized};
  o.refreshWorks = false;
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.signInRequests == 2; }));
  EXPECT_EQ(o.refreshes, 2);  // a failed renewal asks for sign-in at once
  EXPECT_EQ(o.attemptsAt.size(), 3u);
}

TEST(Reconnector, AnEventCutsTheWaitShortAndARepeatedLossDoesNothing) {
  Owner o;
  o.answers = {R::failed, R::success};
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.reconnector.machine().phase == ReconnectMachine::Phase::waiting; }));
  o.reconnector.connectionLost();
  EXPECT_EQ(o.reports, std::vector<bool>{false});
  for (ReconnectEvent event : {ReconnectEvent::networkRestored}) o.events.broadcast(event);
  ASSERT_TRUE(pumpUntil([&] { return o.attemptsAt.size() == 2; }));
  EXPECT_EQ(o.attemptsAt[1], 0);  // no time passed
  ASSERT_TRUE(pumpUntil([&] { return o.reports.size() == 2; }));
}

TEST(Reconnector, StopDuringAnAttemptDropsItsAnswerAndTheNextLossStartsOver) {
  Owner o;
  std::promise<void> release;
  o.hold = release.get_future().share();
  o.answers = {R::success};
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.attemptsAt.size() == 1; }));
  o.reconnector.stop();
  release.set_value();
  pumpTurns(10);
  EXPECT_EQ(o.reports, std::vector<bool>{false});  // the late success is not reported
  EXPECT_EQ(o.reconnector.machine().phase, ReconnectMachine::Phase::idle);
  EXPECT_FALSE(o.reconnector.listening());

  o.hold = {};
  o.answers = {R::success};
  o.reconnector.connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return o.reports.size() == 3; }));
  EXPECT_EQ(o.reports, (std::vector<bool>{false, false, true}));
}

struct StatusRig {
  ManualClock clock{ManualClock::Sleeps::wait};
  MainTimers timers{clock};
  ConnectionEvents events{nullptr, nullptr, nullptr};
  ConnectionStatus status{events, timers};
  void advance(std::chrono::milliseconds d) {
    ASSERT_TRUE(clock.waitForSleeps(clock.sleepCalls()));
    clock.advance(d);
  }
};

TEST(ConnectionStatus, ShortDropsShowNothingAndAnOutageShowsUntilEveryConnectionIsBack) {
  StatusRig rig;
  rig.status.set("models", false);
  rig.status.set("models", true);
  EXPECT_EQ(*rig.status.badge, ConnectionBadge::hidden);

  rig.status.set("account", false);
  rig.advance(1000ms);
  rig.status.set("dispatch.a", false);
  rig.status.set("dispatch.b", false);
  rig.advance(1020ms);
  // The healed drop was an outage that ended: from now on a loss reads "reconnecting".
  ASSERT_TRUE(pumpUntil([&] { return *rig.status.badge == ConnectionBadge::reconnecting; }));
  rig.status.set("account", true);
  EXPECT_EQ(*rig.status.badge, ConnectionBadge::reconnecting);  // the dispatch connections are still down
  rig.status.set("models", false);
  rig.status.clear("dispatch.");
  EXPECT_EQ(rig.status.lost(), (std::set<std::string, std::less<>>{"models"}));
  rig.events.pathChanged(true);
  EXPECT_EQ(*rig.status.badge, ConnectionBadge::offline);
  rig.events.pathChanged(false);
  rig.status.set("models", true);
  EXPECT_EQ(*rig.status.badge, ConnectionBadge::connected);
  rig.advance(1020ms);
  ASSERT_TRUE(pumpUntil([&] { return *rig.status.badge == ConnectionBadge::hidden; }));
}

}  // namespace
}  // namespace quv::app
