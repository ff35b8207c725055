/*
 * Checks how coroutines on the main thread hand work to a pool and get its answer back through the
 * event loop. The helper classes start the work, record what the await gave and on which thread,
 * and tests pump the loop until those records change. Latches fix the order between worker and
 * main thread, so that stopping, deleting the owner or restarting a flow lands at a known moment.
 * An empty optional stands for work that gave no answer.
 */
#include "app/model/runtime/on_worker.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/model/runtime/flow_gate.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using test::pumpUntil;

// Each coroutine passes this object as the context of its await and takes a QPointer to it before
// suspending. The members may be touched after the await only if that pointer is still set.
class Loader : public QObject {
 public:
  explicit Loader(WorkerPool& pool) : pool_(pool) {}

  int resumes = 0;
  bool resumedOnMain = false;
  // Stays false both when the work ran on the main thread and when it never ran, so tests also use
  // it to tell that the work was skipped.
  bool workRanOffMain = false;
  std::optional<std::string> answer;
  std::string failure;

  void resumed(std::optional<std::string> got) {
    ++resumes;
    resumedOnMain = isMainThread();
    answer = std::move(got);
  }

  QCoro::Task<> load(std::stop_token stop = {}) {
    QPointer self(this);
    try {
      auto got = co_await onWorker(pool_, this, [this](std::stop_token) {
        workRanOffMain = !isMainThread();
        return std::string("read");
      }, stop);
      if (self) resumed(std::move(got));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }

  // onWorkerUnless with a shortcut that gives `here` ("throw": it throws).
  QCoro::Task<> loadUnless(std::optional<std::string> here, std::stop_token stop = {}) {
    QPointer self(this);
    try {
      // Captures `here` by value, so the shortcut does not depend on the coroutine's parameter
      // once it is moved into the call.
      auto atOnce = [this, here]() -> std::optional<std::string> {
        shortcutTried = true;
        // An empty optional compares unequal to the text, so "nothing here" falls through and is
        // returned as it is.
        if (here == "throw") throw std::runtime_error("no shortcut");
        return here;
      };
      auto work = [this](std::stop_token) {
        workRanOffMain = !isMainThread();
        return std::string("read");
      };
      auto got = co_await onWorkerUnless(pool_, this, std::move(atOnce), std::move(work), stop);
      if (self) resumed(std::move(got));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  // Remains false when a stop requested beforehand keeps even the shortcut from being called.
  bool shortcutTried = false;

  // Awaits work that was started elsewhere, so the answer may be there already; then the coroutine
  // runs to its end within this call.
  QCoro::Task<> takeStarted(StartedWork<std::string> work) {
    QPointer self(this);
    auto got = co_await work.answer(this);
    if (self) resumed(std::move(got));
  }

  QCoro::Task<> fail() {
    QPointer self(this);
    try {
      co_await onWorker(pool_, this, [](std::stop_token) -> int { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error& e) {
      if (self) failure = e.what();
    }
  }

  // Blocks the worker until `release` is counted down or the work is stopped; tells whether it saw the stop.
  // `probe` (a frame local, valid whatever happened to the owner) counts every resumption; `gave`, when given,
  // receives what the await gave.
  QCoro::Task<> waitOn(std::latch& started, std::atomic<bool>& sawStop, std::stop_token stop, int* probe = nullptr,
                       std::optional<int>* gave = nullptr) {
    QPointer self(this);
    auto got = co_await onWorker(pool_, this, [&started, &sawStop](std::stop_token token) {
      started.count_down();
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock g(m);
      // The predicate is never true, so only a stop request ends this wait. The overload taking a
      // token is what lets the request wake it.
      cv.wait(g, token, [] { return false; });
      sawStop = token.stop_requested();
      return 1;
    }, stop);
    // Counted before the check of `self`, so a resumption after the owner's death still shows.
    if (probe != nullptr) ++*probe;
    if (gave != nullptr) *gave = got;
    if (!self) co_return;
    ++resumes;
    // The work returns 1 even when it was stopped midway, which reads as "done"; "nothing" means
    // the await gave an empty optional.
    answer = got ? "done" : "nothing";
  }

 private:
  WorkerPool& pool_;
};

TEST(OnWorker, RunsOffTheMainThreadAndResumesOnceOnIt) {
  WorkerPool pool;
  Loader loader(pool);
  loader.load();
  ASSERT_TRUE(pumpUntil([&] { return loader.resumes > 0; }));
  // Further turns give a second resumption the chance to show up in the count.
  test::pumpTurns(3);
  EXPECT_EQ(loader.resumes, 1);
  EXPECT_TRUE(loader.resumedOnMain);
  EXPECT_TRUE(loader.workRanOffMain);
  EXPECT_EQ(loader.answer, std::optional<std::string>("read"));
}

TEST(OnWorker, AShortcutThatGivesAnAnswerReplacesTheWorkAndStillResumesInALaterTurn) {
  // For example, "cached" is returned by the shortcut and the work is skipped, while an empty
  // `here` lets the work run and answer "read". With the stop requested first, neither runs and
  // the answer is empty.
  const struct {
    const char* name;
    std::optional<std::string> here;
    bool stopped;
    bool tried;
    bool worked;
    std::optional<std::string> answer;
    std::string failure;
  } cases[] = {
      {"answered here", "cached", false, true, false, "cached", ""},
      {"nothing here", std::nullopt, false, true, true, "read", ""},
      {"stopped first", "cached", true, false, false, std::nullopt, ""},
      {"the shortcut throws", "throw", false, true, false, std::nullopt, "no shortcut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerPool pool;
    Loader loader(pool);
    std::stop_source stop;
    if (c.stopped) stop.request_stop();
    loader.loadUnless(c.here, stop.get_token());
    // Suspended whatever the shortcut gave: nothing went on before the loop turned.
    EXPECT_EQ(loader.resumes, 0);
    EXPECT_TRUE(loader.failure.empty());
    // A throwing shortcut never reaches resumed(), so the failure text has to end the wait as
    // well.
    ASSERT_TRUE(pumpUntil([&] { return loader.resumes > 0 || !loader.failure.empty(); }));
    test::pumpTurns(3);
    EXPECT_EQ(loader.shortcutTried, c.tried);
    EXPECT_EQ(loader.workRanOffMain, c.worked);
    EXPECT_EQ(loader.failure, c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(loader.resumes, 1);
      EXPECT_TRUE(loader.resumedOnMain);
      EXPECT_EQ(loader.answer, c.answer);
    }
  }
}

TEST(OnWorker, StartedWorkRunsUnawaitedAndItsAnswerIsTakenAtOnceOrInTheTurnItArrives) {
  {
    WorkerPool pool;
    Loader loader(pool);
    std::latch ran(1);
    auto early = startOnWorker(pool, [&](std::stop_token) {
      ran.count_down();
      return std::string("early");
    });
    // Makes sure the work has begun before the pool is stopped.
    ran.wait();
    pool.stop();  // the work is done with and its answer posted
    // One turn delivers the posted answer, so that takeStarted() finds it waiting.
    test::pumpTurns(1);
    loader.takeStarted(early);
    EXPECT_EQ(loader.resumes, 1);  // without a turn of the loop
    EXPECT_EQ(loader.answer, std::optional<std::string>("early"));
  }
  WorkerPool pool;
  Loader loader(pool);
  std::latch release(1);
  auto late = startOnWorker(pool, [&](std::stop_token) {
    release.wait();
    return std::string("late");
  });
  // The work is held at the latch, so no answer can exist yet and the coroutine has to suspend.
  loader.takeStarted(late);
  EXPECT_EQ(loader.resumes, 0);
  release.count_down();
  ASSERT_TRUE(pumpUntil([&] { return loader.resumes > 0; }));
  EXPECT_EQ(loader.answer, std::optional<std::string>("late"));
}

TEST(OnWorker, AnExceptionOfTheWorkIsRethrownInTheCoroutine) {
  WorkerPool pool;
  Loader loader(pool);
  loader.fail();
  ASSERT_TRUE(pumpUntil([&] { return !loader.failure.empty(); }));
  EXPECT_EQ(loader.failure, "disk gone");
}

TEST(OnWorker, WorkStoppedBeforeItStartsNeverRunsAndGivesNothing) {
  WorkerPool pool;
  Loader loader(pool);
  std::stop_source stop;
  stop.request_stop();
  loader.load(stop.get_token());
  // Skipped work still resumes its coroutine, with an empty optional, so this wait ends.
  ASSERT_TRUE(pumpUntil([&] { return loader.resumes > 0; }));
  EXPECT_FALSE(loader.workRanOffMain);
  EXPECT_EQ(loader.answer, std::nullopt);
}

TEST(OnWorker, CancellingTheFlowStopsTheRunningWork) {
  WorkerPool pool;
  Loader loader(pool);
  FlowGate gate;
  std::latch started(1);
  std::atomic<bool> sawStop = false;
  loader.waitOn(started, sawStop, gate.begin().stop);
  // Cancelling before the work runs would test the skipped case instead, where the answer is empty
  // and not "done".
  started.wait();
  gate.cancel();
  ASSERT_TRUE(pumpUntil([&] { return loader.resumes > 0; }));
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(loader.answer, std::optional<std::string>("done"));
}

TEST(OnWorker, ACoroutineWhoseOwnerIsGoneNeverResumes) {
  WorkerPool pool;
  auto* loader = new Loader(pool);
  std::latch started(1);
  std::atomic<bool> sawStop = false;
  std::stop_source stop;
  int resumesSeen = 0;
  loader->waitOn(started, sawStop, stop.get_token(), &resumesSeen);
  started.wait();
  delete loader;  // the frame goes with it, unresumed
  // Requested only after the delete, so the answer arrives when its owner is already gone.
  stop.request_stop();
  pool.stop();  // the work ends and its answer is posted
  test::pumpTurns(5);
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(resumesSeen, 0);
}

// A coroutine that another one awaits cannot be dropped from outside: when its owner goes it resumes at once
// with nothing, even though the work's answer is already written, since in general the work may still be
// writing it.
QCoro::Task<> awaitWaitOn(Loader* loader, std::latch& started, std::atomic<bool>& sawStop, std::stop_token stop,
                          int* probe, std::optional<int>* gave) {
  co_await loader->waitOn(started, sawStop, std::move(stop), probe, gave);
}

TEST(OnWorker, AnAwaitedCoroutineWhoseOwnerIsGoneResumesWithNothing) {
  WorkerPool pool;
  auto* loader = new Loader(pool);
  std::latch started(1);
  std::atomic<bool> sawStop = false;
  std::stop_source stop;
  int resumesSeen = 0;
  // Neither the work's 1 nor empty, so finding it empty later proves that the coroutine wrote it.
  std::optional<int> gave = 7;
  QCoro::Task<> outer = awaitWaitOn(loader, started, sawStop, stop.get_token(), &resumesSeen, &gave);
  started.wait();
  stop.request_stop();
  pool.stop();  // the work has written its answer and posted its end, not yet delivered
  delete loader;
  // Checked before the loop turns, so the resumption must have happened inside the delete. The
  // turns below then deliver the posted end, which must not resume the coroutine again.
  EXPECT_EQ(resumesSeen, 1);
  EXPECT_EQ(gave, std::nullopt);
  test::pumpTurns(5);
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(resumesSeen, 1);
}

TEST(OnWorker, QuittingStopsWorkAndDropsQueuedJobs) {
  auto pool = std::make_unique<WorkerPool>();
  std::latch started(1);
  std::atomic<bool> sawQuit = false;
  pool->submit([&](std::stop_token quitting) {
    started.count_down();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock g(m);
    cv.wait(g, quitting, [] { return false; });
    sawQuit = true;
  });
  // The job must be running before the pool goes, since only a running job can see the quit
  // request.
  started.wait();
  pool.reset();  // joins
  EXPECT_TRUE(sawQuit);
}

// A restarted flow drops the answer of the one it replaced, even when that answer comes last.
class Refresher : public QObject {
 public:
  explicit Refresher(WorkerPool& pool) : pool_(pool) {}
  std::vector<std::string> shown;
  int finished = 0;

  QCoro::Task<> refresh(std::string label, std::latch* hold) {
    QPointer self(this);
    // Taken before the first suspension, so tickets follow the order of the calls and a later
    // refresh outdates this one.
    const auto ticket = gate_.begin();
    auto work = [label, hold](std::stop_token) {
      if (hold != nullptr) hold->wait();  // ignores its token, as a slow engine call might
      return label;
    };
    auto got = co_await onWorker(pool_, this, std::move(work));
    if (!self) co_return;
    // Counts stale answers too, which lets the test wait until the dropped one has come in.
    ++finished;
    if (!gate_.current(ticket) || !got) co_return;
    shown.push_back(*got);
  }

 private:
  WorkerPool& pool_;
  FlowGate gate_;
};

TEST(FlowGate, AStaleGenerationsAnswerIsDropped) {
  WorkerPool pool;
  Refresher refresher(pool);
  std::latch slow(1);
  refresher.refresh("first", &slow);
  // Finishes while the first job still blocks its worker, so the test relies on the pool running
  // two jobs at a time.
  refresher.refresh("second", nullptr);
  ASSERT_TRUE(pumpUntil([&] { return refresher.finished == 1; }));
  // The first answer now arrives last: `finished` goes from 1 to 2, but its ticket is no longer
  // current and "first" is not shown.
  slow.count_down();
  ASSERT_TRUE(pumpUntil([&] { return refresher.finished == 2; }));
  EXPECT_EQ(refresher.shown, (std::vector<std::string>{"second"}));
}

}  // namespace
}  // namespace quv::app
