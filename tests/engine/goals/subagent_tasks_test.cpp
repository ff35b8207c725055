/*
 * Exercises the table of background subagent tasks: starting under a cap, attaching a stop handle,
 * cancelling, settling and draining notifications. A task begins as running and leaves that state
 * through its first settle; cancelling only requests a stop through the attached std::stop_source
 * and leaves the status alone. Draining reports a settled task of one parent session a single
 * time, yet the task stays listed. Ids come from a random source that can be passed in, which lets
 * the tests comparing whole texts fix them.
 */
#include "engine/goals/subagent_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <thread>

namespace quv::goals {
namespace {

using Status = SubagentTaskStatus;

// Random numbers from a list, then counting up from 1.
SubagentTasks::RandomSource draws(std::deque<std::uint32_t> queue) {
  // The state sits behind shared pointers so that copies of the returned callable draw from one
  // sequence; a mutex held by value could not be copied along.
  auto shared = std::make_shared<std::deque<std::uint32_t>>(std::move(queue));
  auto next = std::make_shared<std::uint32_t>(0);
  auto lock = std::make_shared<std::mutex>();
  return [shared, next, lock] {
    std::lock_guard guard(*lock);
    // The counter ignores what the list held: after an exhausted {5} come 1, 2, 3.
    if (shared->empty()) return ++*next;
    const std::uint32_t value = shared->front();
    shared->pop_front();
    return value;
  };
}

TEST(SubagentTasks, IdsAreEightHexDigitsAndADrawnDuplicateIsDrawnAgain) {
  // The first start takes 0xABC. The second draws it twice more, finds it taken each time and ends
  // on 0xFFFFFFFF. The small value also shows the padding with zeros.
  SubagentTasks tasks(Clock::system(), draws({0xABC, 0xABC, 0xABC, 0xFFFFFFFF}));
  const auto first = tasks.start("p", "general-purpose", "look");
  const auto second = tasks.start("p", "general-purpose", "look");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "00000abc");
  EXPECT_EQ(second->id, "ffffffff");
  EXPECT_EQ(first->status, Status::running);
  EXPECT_EQ(tasks.list("p").size(), 2u);

  SubagentTasks real;
  EXPECT_NE(real.start("p", "s", "d")->id, real.start("p", "s", "d")->id);
}

TEST(SubagentTasks, TwentyRunningAcrossSessionsIsTheCap) {
  SubagentTasks tasks;
  std::vector<std::string> ids;
  // Odd i goes to "a" and even i to "b", ten tasks each, so no single session holds 20. The
  // refusal for "c" shows that the cap counts the whole table.
  for (int i = 0; i < 20; ++i) ids.push_back(tasks.start(i % 2 ? "a" : "b", "s", "d")->id);
  const auto refused = tasks.start("c", "s", "d");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().describe(), "subagent: background task cap reached (20 running)");
  EXPECT_EQ(tasks.list().size(), 20u);
  // Settling one task leaves 19 running, which makes room for exactly one more start.
  EXPECT_TRUE(tasks.settle(ids[3], {Status::completed, "done"}));
  EXPECT_TRUE(tasks.start("c", "s", "d"));
}

TEST(SubagentTasks, CancellingByParentAndState) {
  SubagentTasks tasks;
  const std::string id = tasks.start("p", "s", "d")->id;
  std::stop_source handle;
  // Copies of a std::stop_source share one stop state, so a stop requested through the table is
  // visible in this local handle.
  tasks.attach(id, handle);

  // A task of another parent gives the same error as an id that does not exist, and its handle
  // must stay untouched.
  EXPECT_EQ(tasks.cancel(id, "other").error().describe(), "subagent: unknown task \"" + id + "\"");
  EXPECT_EQ(tasks.cancel("nothing").error().describe(), "subagent: unknown task \"nothing\"");
  EXPECT_FALSE(handle.stop_requested());
  // There are three outcomes: an error for an unknown task, true when a running task was asked to
  // stop, false when it had already finished.
  EXPECT_EQ(tasks.cancel(id), true);
  EXPECT_TRUE(handle.stop_requested());
  EXPECT_EQ(tasks.cancel(id, "p"), true);  // still running: asked again
  EXPECT_EQ(tasks.get(id)->status, Status::running);

  EXPECT_TRUE(tasks.settle(id, {Status::cancelled, "cancelled"}));
  EXPECT_FALSE(tasks.settle(id, {Status::completed, "late"}));  // settled once
  EXPECT_EQ(tasks.cancel(id), false);
  EXPECT_EQ(tasks.get(id)->result, "cancelled");
  EXPECT_FALSE(tasks.get(id, "other"));

  // A cancel before the handle arrives stops the handle when it is attached.
  const std::string early = tasks.start("p", "s", "d")->id;
  EXPECT_EQ(tasks.cancel(early), true);
  std::stop_source late;
  tasks.attach(early, late);
  EXPECT_TRUE(late.stop_requested());

  // cancelAll reaches every running task of every session.
  std::stop_source a, b, settled;
  const std::string one = tasks.start("x", "s", "d")->id;
  const std::string two = tasks.start("y", "s", "d")->id;
  const std::string three = tasks.start("y", "s", "d")->id;
  tasks.attach(one, a);
  tasks.attach(two, b);
  tasks.attach(three, settled);
  // This task is settled first, so cancelAll has to pass over it although a handle was attached.
  tasks.settle(three, {Status::completed, "r"});
  tasks.cancelAll();
  EXPECT_TRUE(a.stop_requested());
  EXPECT_TRUE(b.stop_requested());
  EXPECT_FALSE(settled.stop_requested());
}

TEST(SubagentTasks, DrainingNotifications) {
  SubagentTasks tasks(Clock::system(), draws({1, 2, 3, 4}));
  const std::string a = tasks.start("p", "scout", "d")->id;
  const std::string b = tasks.start("p", "scout", "d")->id;
  const std::string c = tasks.start("p", "scout", "d")->id;
  const std::string other = tasks.start("q", "scout", "d")->id;
  EXPECT_FALSE(tasks.drainNotifications("p"));  // all running
  tasks.settle(other, {Status::completed, "theirs"});

  // b settles before a, yet the text below reports a first: the order is that of starting, which
  // is also id order here, not that of settling.
  tasks.settle(b, {Status::completed, "[cut off]\n\nso far", std::string("max_turns"), 5});
  tasks.settle(a, {Status::failed, "boom"});
  // The stop_reason field appears only when one was given, and a blank line separates the blocks.
  // The closing sentence names c, which is still running; the task of "q" is left out.
  EXPECT_EQ(tasks.drainNotifications("p"),
            "[background task notification] task_id=00000001 subagent=scout status=failed\nboom\n\n"
            "[background task notification] task_id=00000002 subagent=scout status=completed stop_reason=max_turns\n"
            "[cut off]\n\nso far\n\n"
            "1 other task(s) still running (ids: 00000003) \u2014 do not assume their results.");
  // Task c is still running, but that alone produces no text: the closing sentence needs at least
  // one new notification before it.
  EXPECT_FALSE(tasks.drainNotifications("p"));
  EXPECT_EQ(tasks.runningCount("p"), 1u);
  EXPECT_EQ(tasks.runningCount(), 1u);
  EXPECT_EQ(tasks.list("q").size(), 1u);

  tasks.settle(c, {Status::cancelled, "cancelled"});
  EXPECT_EQ(tasks.drainNotifications("p"),
            "[background task notification] task_id=00000003 subagent=scout status=cancelled\ncancelled");
  EXPECT_EQ(tasks.drainNotifications("q"),
            "[background task notification] task_id=00000004 subagent=scout status=completed\ntheirs");
}

TEST(SubagentTasks, ALongResultIsCutAtACharacterBoundary) {
  SubagentTask task;
  task.id = "0000000a";
  task.subagent = "s";
  task.status = Status::completed;
  const std::string head = "[background task notification] task_id=0000000a subagent=s status=completed\n";
  task.result = std::string(5000, 'x');
  // The limit of 4,000 bytes applies to the result alone; the header line and the truncation mark
  // come on top.
  EXPECT_EQ(SubagentTasks::notification(task), head + std::string(4000, 'x') + "\u2026 (truncated)");
  task.result = std::string(3999, 'x') + "\u00e9" + "tail";  // the two-byte é would cross 4,000 bytes
  // The cut moves back to 3,999 bytes instead of keeping half of a character.
  EXPECT_EQ(SubagentTasks::notification(task), head + std::string(3999, 'x') + "\u2026 (truncated)");
  // Exactly 4,000 bytes still fit, so no mark is added.
  task.result = std::string(4000, 'x');
  EXPECT_EQ(SubagentTasks::notification(task), head + std::string(4000, 'x'));
}

TEST(SubagentTasks, ManyThreadsNotifyEverySettledTaskExactlyOnce) {
  SubagentTasks tasks;
  std::mutex heardLock;
  std::map<std::string, int> heard;
  std::atomic<int> settledCount{0};
  const auto drain = [&] {
    if (auto text = tasks.drainNotifications("p")) {
      std::lock_guard guard(heardLock);
      std::string_view rest = *text;
      // "task_id=" is 8 bytes and the id another 8, hence at + 8 for the id and at + 16 to move
      // past both. The sentence about running tasks writes "ids:" and so is not counted.
      for (std::size_t at; (at = rest.find("task_id=")) != std::string_view::npos; rest.remove_prefix(at + 16)) {
        ++heard[std::string(rest.substr(at + 8, 8))];
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 40; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Ten of the 40 threads (t = 3, 7, ... 39) only drain and list; the other 30 start and
        // settle tasks.
        if (t % 4 == 3) {
          drain();
          (void)tasks.list("p");
          continue;
        }
        auto started = tasks.start("p", "s", "d");
        // Thirty starters with one running task each can exceed the cap of 20, so a refusal is
        // normal here and the round is skipped.
        if (!started) continue;
        std::stop_source handle;
        // Cancelling ahead of attach exercises the remembered request under contention. The handle
        // can also be stopped by a cancelAll from another thread, so the status is read from the
        // handle, not worked out from i.
        if (i % 3 == 0) (void)tasks.cancel(started->id, "p");
        tasks.attach(started->id, handle);
        tasks.incTurn(started->id);
        if (i % 5 == 0) tasks.cancelAll();
        const Status status = handle.stop_requested() ? Status::cancelled : Status::completed;
        if (tasks.settle(started->id, {status, "r"})) ++settledCount;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Picks up tasks that settled after the last drain made by a thread; without it the counts below
  // could fall short.
  drain();
  EXPECT_EQ(tasks.runningCount(), 0u);
  EXPECT_EQ(static_cast<int>(heard.size()), settledCount.load());
  for (const auto& [id, times] : heard) EXPECT_EQ(times, 1) << id;
  EXPECT_EQ(tasks.list().size(), heard.size());
}

TEST(SubagentTasks, StatusTexts) {
  for (auto status : {Status::running, Status::completed, Status::failed, Status::cancelled}) {
    EXPECT_EQ(taskStatusFromText(taskStatusText(status)), status);
  }
  // The lookup is case-sensitive, and an unknown text gives no value.
  EXPECT_FALSE(taskStatusFromText("Running"));
}

}  // namespace
}  // namespace quv::goals
