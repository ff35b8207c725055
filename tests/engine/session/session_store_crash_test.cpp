// A child process appends in a loop and is killed at random moments; the transcript must always read
// back, missing at most the one event that was being written. Two processes appending to one transcript
// at once (without the session lock) lose none of the lines they were told were written.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "engine/session/session_store.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

struct Shared {
  std::atomic<std::int64_t> completed{0};  // appends the child finished (the parent sets the start)
};

SessionEvent numbered(std::int64_t n, std::size_t filler) {
  SessionEvent e = SessionEvent::message(Message{Role::user, {TextBlock{std::string(filler, 'x')}}});
  e.payload = JSONValue(JSONObject{{"n", n}});
  return e;
}

[[noreturn]] void appendForever(const SessionStore& store, const std::string& id, Shared* shared,
                                unsigned seed) {
  std::mt19937 rng(seed);
  for (std::int64_t n = shared->completed.load();; ++n) {
    // Mostly small events, now and then a large one, so a kill can land inside a long write.
    std::size_t filler = rng() % 32 == 0 ? 100'000 + rng() % 400'000 : rng() % 400;
    if (!store.append(numbered(n, filler), id)) ::_exit(3);
    shared->completed.store(n + 1);
  }
}

void pause(std::uint32_t micros) {
  timespec ts{0, static_cast<long>(micros) * 1000};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

TEST(SessionStoreCrashTest, KilledAppendsLoseAtMostTheInterruptedEvent) {
  test::TempDir tmp;
  SessionStore store(tmp.path());
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* shared = new (mem) Shared;
  std::mt19937 rng(20261216);

  std::string id;
  std::int64_t onDisk = 0;
  int torn = 0;
  std::int64_t written = 0;
  for (int round = 0; round < 200; ++round) {
    if (round % 5 == 0) {  // a fresh session now and then keeps the files small
      id = store.create("/w", "m", "default", std::chrono::system_clock::now())->id;
      onDisk = 0;
    }
    shared->completed.store(onDisk);
    unsigned seed = static_cast<unsigned>(rng());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) appendForever(store, id, shared, seed);
    // Let the child get going (a loaded machine may not run it at once), then kill it mid-stream.
    for (int waited = 0; shared->completed.load() == onDisk && waited < 25000; ++waited) pause(200);
    pause(rng() % 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;

    auto read = store.readTranscript(id);
    ASSERT_TRUE(read.has_value()) << "round " << round << ": " << read.error().describe();
    if (read->tornLine) ++torn;
    const auto& events = read->events;
    ASSERT_GE(events.size(), 1u);
    for (std::size_t i = 1; i < events.size(); ++i) {
      ASSERT_EQ(events[i].payload->value().find("n")->intValue(), static_cast<std::int64_t>(i - 1)) << "round " << round;
    }
    std::int64_t count = static_cast<std::int64_t>(events.size()) - 1;
    std::int64_t completed = shared->completed.load();
    // The event in flight may or may not have reached the file; nothing earlier may be missing.
    EXPECT_TRUE(count == completed || count == completed + 1)
        << "round " << round << ": " << count << " on disk, " << completed << " completed";
    written += count - onDisk;
    onDisk = count;

    // The kernel usually finishes a write even when the writer is killed, so every other round leaves
    // the start of the next event behind as a killed write would; the next child has to mend it.
    std::string path = store.transcriptPath(id)->string();
    if (rng() % 2 == 0 && !read->tornLine) {
      std::string next = *SessionStore::encodeLine(numbered(onDisk, rng() % 2000));
      std::ofstream(path, std::ios::app | std::ios::binary) << next.substr(0, 1 + rng() % (next.size() - 2));
      auto withTail = store.readTranscript(id);
      ASSERT_TRUE(withTail.has_value()) << withTail.error().describe();
      EXPECT_EQ(withTail->events.size(), events.size());
      EXPECT_TRUE(withTail->tornLine.has_value());
    }
  }
  std::cout << "torn tails left by the kills themselves: " << torn << " of 200; events written: " << written
            << "\n";
  ::munmap(mem, sizeof(Shared));
}

// Two writers in two processes, each with its own store value, append to one session at once: every
// append that succeeded is in the file, whole and in its writer's order.
TEST(SessionStoreCrashTest, TwoProcessesAppendingAtOnceLoseNoLine) {
  test::TempDir tmp;
  SessionStore store(tmp.path());
  const std::string id = store.create("/w", "m", "default", std::chrono::system_clock::now())->id;
  constexpr std::int64_t kEach = 300;
  std::vector<pid_t> children;
  for (std::int64_t writer = 0; writer < 2; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SessionStore own(tmp.path());
      std::mt19937 rng(static_cast<unsigned>(writer) + 7);
      for (std::int64_t n = 0; n < kEach; ++n) {
        // Lines of a few kilobytes, each marked with its writer and its number.
        if (!own.append(numbered(writer * kEach + n, 1000 + rng() % 8000), id)) ::_exit(3);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto read = store.readTranscript(id);
  ASSERT_TRUE(read.has_value()) << read.error().describe();
  EXPECT_TRUE(read->skippedLines.empty()) << read->skippedLines.size() << " damaged lines";
  EXPECT_FALSE(read->tornLine.has_value());
  std::int64_t next[2] = {0, 0};
  for (std::size_t i = 1; i < read->events.size(); ++i) {
    const std::int64_t n = read->events[i].payload->value().find("n")->intValue().value();
    const std::int64_t writer = n / kEach;
    ASSERT_EQ(n % kEach, next[writer]) << "writer " << writer;
    ++next[writer];
  }
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

}  // namespace
}  // namespace quv
