/*
 * Checks what a LineQueue hands to its reader for fed bytes, pushed lines, an end, a stop and a
 * deadline. Fed bytes are cut at newlines across chunk borders and lose their blank lines, while
 * pushed lines pass as they are. An empty result from next() means that nothing was queued and the
 * queue had ended, the caller was stopped or the deadline had passed; a queued line goes before
 * all three. Reading an empty queue that is still open waits, so each test arranges one of these
 * before it reads past the last line.
 */
#include "engine/agentcli/line_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quv {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> drain(LineQueue& queue) {
  std::vector<std::string> lines;
  // Needed before the loop: it turns the unfinished rest into a last line and lets next() report
  // the end instead of waiting.
  queue.end();
  while (auto line = queue.next()) lines.push_back(*line);
  return lines;
}

TEST(LineQueue, CutsFedBytesIntoLines) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // Only "\n" cuts, so "x\r\n" keeps its "\r"; yet "\t\r" counts as blank and is dropped, like ""
  // and the three spaces.
  const std::vector<Case> cases{
      {{"a\nb", "c\n"}, {"a", "bc"}},
      {{"\n   \n\t\r\n{}\n"}, {"{}"}},
      {{"x\r\n"}, {"x\r"}},
      {{"abc"}, {"abc"}},  // the rest before the end becomes a last line
      {{"  "}, {"  "}},    // ... without the blank test
      {{"a", "", "b\n", "\n", "c"}, {"ab", "c"}},
      {{"one\ntwo\nthree\n"}, {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    LineQueue queue;
    for (const auto& chunk : c.chunks) queue.feed(chunk);
    EXPECT_EQ(drain(queue), c.lines) << c.chunks.front();
  }
}

TEST(LineQueue, PushDeliversTheLineUnchanged) {
  LineQueue queue;
  queue.push("  ");
  queue.push("");
  queue.feed("fed\n");
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"  ", "", "fed"}));
}

// end() does not close the queue to writers; it only keeps a reader from waiting once the queue is
// empty.
TEST(LineQueue, LinesAfterTheEndAreStillQueued) {
  LineQueue queue;
  queue.end();
  queue.push("late");
  queue.feed("later\n");
  EXPECT_EQ(queue.next(), "late");
  EXPECT_EQ(queue.next(), "later");
  EXPECT_EQ(queue.next(), std::nullopt);
}

TEST(LineQueue, AWaitingReaderGetsTheLastPartialLineThenNothing) {
  LineQueue queue;
  auto reader = std::async(std::launch::async, [&] {
    std::vector<std::optional<std::string>> got;
    got.push_back(queue.next());
    got.push_back(queue.next());
    return got;
  });
  // Makes it likelier that the reader is already waiting; the result is the same if it is not.
  std::this_thread::yield();
  queue.feed("abc");
  queue.end();
  auto got = reader.get();
  EXPECT_EQ(got[0], "abc");
  EXPECT_EQ(got[1], std::nullopt);
}

TEST(LineQueue, AStoppedWaitGivesNothingAndLaterLinesStayQueued) {
  LineQueue queue;
  std::stop_source stop;
  std::promise<void> started;
  auto reader = std::async(std::launch::async, [&] {
    started.set_value();
    return queue.next(stop.get_token());
  });
  // Tells only that the reader's thread runs: the stop may come before the wait or during it, and
  // both must give nothing.
  started.get_future().wait();
  stop.request_stop();
  EXPECT_EQ(reader.get(), std::nullopt);
  queue.feed("after\n");
  EXPECT_EQ(queue.next(), "after");
}

TEST(LineQueue, AStoppedCallerStillTakesQueuedLines) {
  LineQueue queue;
  queue.feed("one\ntwo\n");
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(queue.next(stop.get_token()), "one");
  EXPECT_EQ(queue.next(stop.get_token()), "two");
  EXPECT_EQ(queue.next(stop.get_token()), std::nullopt);  // not ended, but stopped
}

TEST(LineQueue, ADeadlineEndsTheWait) {
  LineQueue queue;
  EXPECT_EQ(queue.next({}, std::chrono::steady_clock::now() + 20ms), std::nullopt);
  queue.feed("x\n");
  // The deadline passed a second ago, but the queued line is still handed out.
  EXPECT_EQ(queue.next({}, std::chrono::steady_clock::now() - 1s), "x");
}

TEST(LineQueue, ALongLineInPiecesArrivesWhole) {
  LineQueue queue;
  const std::string piece(64 * 1024, 'x');
  // 64 pieces of 64 KiB make one line of 4 MiB, finished only by the newline fed afterwards.
  for (int i = 0; i < 64; ++i) queue.feed(piece);
  queue.feed("\nnext\n");
  auto line = queue.next();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), piece.size() * 64);
  EXPECT_EQ(queue.next(), "next");
}

}  // namespace
}  // namespace quv
