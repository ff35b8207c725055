// The shown session's usage figures: transcript reads in the data folder's session store, held and counted
// at the topic's read gate, coalesced across bursts and switches, with the running calls added on top.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../account_rig.h"

namespace quv::app {
namespace {

// Reads stop here until released; every read is counted with its session.
struct HeldReads {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> sessions;
  bool holding = true;

  void pass(const std::string& session) {
    std::unique_lock guard(lock);
    sessions.push_back(session);
    changed.notify_all();
    changed.wait(guard, [&] { return !holding; });
  }
  void release() {
    std::lock_guard guard(lock);
    holding = false;
    changed.notify_all();
  }
  std::size_t count() {
    std::lock_guard guard(lock);
    return sessions.size();
  }
  std::vector<std::string> seen() {
    std::lock_guard guard(lock);
    return sessions;
  }
};

struct UsageRig {
  AccountRig rig;
  std::shared_ptr<HeldReads> reads = std::make_shared<HeldReads>();

  explicit UsageRig(bool hold = false) {
    reads->holding = hold;
    rig.options.usageReadGate = [reads = reads](const std::string& session) { reads->pass(session); };
    rig.make();
  }
  SessionsAndRuns& s() { return rig.model->state(); }
  // A stored session whose transcript holds one result per entry of `inputs` (10 output tokens each).
  std::string session(const std::vector<std::int64_t>& inputs) {
    const SessionStore& store = s().workspace->store();
    const auto folder = rig.t->home.path() / "work";
    std::filesystem::create_directories(folder);
    const std::string id = store.create(folder.string(), "m", "default", rig.t->clock->now())->id;
    for (std::int64_t input : inputs) {
      SessionEvent result;
      result.type = SessionEvent::Kind::result;
      result.uuid = "00000000-0000-0000-0000-00000000000" + std::to_string(input % 10);
      result.timestamp = rig.t->clock->now();
      RunResult run;
      run.usage.inputTokens = input;
      run.usage.outputTokens = 10;
      run.lastCallTokens = 500;
      result.result = run;
      EXPECT_TRUE(store.append(result, id));
    }
    return id;
  }
  // Shows the session without the window's own read of it.
  void show(const std::optional<std::string>& id) { s().selectedID = id; }
  // Waits until `reads` reads were made and none runs, then a little longer for any further one.
  bool settled(std::size_t reads) {
    auto done = [&] { return this->reads->count() >= reads && !rig.a().usageReading(); };
    if (!pumpUntil(done)) return false;
    pumpTurns(20);
    return done() && this->reads->count() == reads;
  }
};

TEST(Usage, ABurstDuringOneReadLeadsToExactlyOneMoreRead) {
  UsageRig u(true);
  const std::string id = u.session({100, 200});
  u.show(id);
  u.rig.a().refreshUsage();
  ASSERT_TRUE(pumpUntil([&] { return u.reads->count() == 1; }));
  for (int i = 0; i < 3; ++i) u.rig.a().refreshUsage();
  pumpTurns(5);
  EXPECT_EQ(u.reads->count(), 1u);
  u.reads->release();
  EXPECT_TRUE(u.settled(2));
  EXPECT_EQ(u.s().usage->total.inputTokens, 300);
  EXPECT_EQ(u.s().usage->total.outputTokens, 20);
}

TEST(Usage, SwitchingSessionsMidReadDropsTheOldResultAndReadsTheNewOne) {
  UsageRig u(true);
  const std::string first = u.session({100});
  const std::string second = u.session({7});
  u.show(first);
  u.rig.a().refreshUsage();
  ASSERT_TRUE(pumpUntil([&] { return u.reads->count() == 1; }));
  u.show(second);
  u.rig.a().refreshUsage();
  std::vector<std::int64_t> published;
  QObject::connect(&u.s().publisher, &Publisher::changed, [&](Field f) {
    if (f.is(SessionsField::usage)) published.push_back(u.s().usage->total.inputTokens);
  });
  u.reads->release();
  EXPECT_TRUE(u.settled(2));
  EXPECT_EQ(u.reads->seen(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(published, std::vector<std::int64_t>{7});
}

TEST(Usage, NothingShownIsZeroWithoutARead) {
  UsageRig u;
  u.s().usage = SessionUsage{Usage{5, 5, 1.0, 0, 0}, 9};
  u.show(std::nullopt);
  u.rig.a().refreshUsage();
  EXPECT_EQ(*u.s().usage, SessionUsage{});
  pumpTurns(10);
  EXPECT_EQ(u.reads->count(), 0u);
}

TEST(Usage, RunningCallsReplaceTheContextAndSuggestionsAreAddedOnce) {
  UsageRig u;
  const std::string id = u.session({100});
  u.show(id);
  u.rig.a().refreshUsage();
  ASSERT_TRUE(u.settled(1));
  EXPECT_EQ(u.s().usage->contextTokens, 500);

  u.s().liveCallTokens[id] = 4321;
  u.s().suggestionUsage[id] = Usage{40, 4, 0.5, 0, 0};
  for (std::size_t i = 2; i <= 4; ++i) {
    u.rig.a().refreshUsage();
    ASSERT_TRUE(u.settled(i));
  }
  EXPECT_EQ(u.s().usage->contextTokens, 4321);
  EXPECT_EQ(u.s().usage->total.inputTokens, 140);
  EXPECT_EQ(u.s().usage->total.outputTokens, 14);
  EXPECT_EQ(u.s().usage->total.costUSD, 0.5);
}

TEST(Usage, AnUnreadableTranscriptShowsZero) {
  UsageRig u;
  const std::string id = u.session({100});
  u.show(id);
  u.rig.a().refreshUsage();
  ASSERT_TRUE(u.settled(1));
  ASSERT_EQ(u.s().usage->total.inputTokens, 100);

  const auto transcript = u.s().workspace->store().transcriptPath(id).value();
  std::filesystem::remove(transcript);
  std::filesystem::create_directory(transcript);  // a folder where the transcript was: the read fails
  u.rig.a().refreshUsage();
  ASSERT_TRUE(u.settled(2));
  EXPECT_EQ(*u.s().usage, SessionUsage{});

  // Both reads were timed.
  u.rig.model->timing().flush({"usage.read"});
  const auto lines = u.rig.t->timingLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("usage.read") != std::string::npos; }));
}

}  // namespace
}  // namespace quv::app
