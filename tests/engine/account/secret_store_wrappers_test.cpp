// The cached, gated and closing stores over a counting fake base.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "engine/account/cached_secret_store.h"
#include "engine/account/closing_secret_store.h"
#include "engine/account/deferred_secret_store.h"
#include "engine/account/gated_secret_store.h"
#include "fake_secret_store.h"
#include "secret_printers.h"

namespace quv {
namespace {

using namespace std::string_literals;
using test::FakeSecretStore;
using test::Gate;
using Op = FakeSecretStore::Op;
using Read = SecretResult<std::optional<std::string>>;

// A read that succeeded and found no such name. It differs from a failed read, which holds an
// error and converts to false.
const Read kAbsent = std::optional<std::string>();
Read value(std::string v) { return std::optional(std::move(v)); }

// Background passes end well within this on any machine; the limit only keeps a broken test from hanging.
constexpr auto kPassLimit = std::chrono::seconds(30);

// A one-shot flag for a background pass. The promise is declared before the future because the
// future is taken from it during construction. A second set_value() would throw, so one Signal
// serves one callback.
struct Signal {
  std::promise<void> promise;
  std::shared_future<void> future = promise.get_future().share();
  // The callback holds a bare pointer to this object, so the Signal must stay alive until the pass
  // has called it.
  std::function<void()> callback() {
    return [this] { promise.set_value(); };
  }
  // False means the limit ran out. The shared future allows the wait to be repeated.
  bool wait() const { return future.wait_for(kPassLimit) == std::future_status::ready; }
};

// --- Cached store ----------------------------------------------------------------------------------

TEST(CachedSecretStore, EachSecretCostsAtMostOneBaseRead) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("present", "v");
  CachedSecretStore cached(base);

  struct Step {
    std::string note;
    std::function<void()> act;
    std::string name;
    Read expected;
    int baseReads;  // after the step's read
  };
  // The steps share one cache and run in order, and the counts add up per name. "present" is still
  // at 1 after its delete because of the first step's read, while "written" stays at 0 since its
  // value never had to be fetched.
  const Step steps[] = {
      {"a value is read once", [] {}, "present", value("v"), 1},
      {"then answered from the cache", [] {}, "present", value("v"), 1},
      {"an absent name is read once", [] {}, "missing", kAbsent, 1},
      {"and stays known absent", [] {}, "missing", kAbsent, 1},
      {"a write is cached", [&] { ASSERT_TRUE(cached.write("written", "w")); }, "written", value("w"), 0},
      {"a delete is cached as absent", [&] { ASSERT_TRUE(cached.remove("present")); }, "present", kAbsent, 1},
  };
  for (const auto& step : steps) {
    // A failed ASSERT inside a step's lambda leaves just that lambda; the read below still runs.
    step.act();
    EXPECT_EQ(cached.read(step.name), step.expected) << step.note;
    EXPECT_EQ(base->calls(Op::readOp, step.name), step.baseReads) << step.note;
  }
}

TEST(CachedSecretStore, FailuresAreNeverCached) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("k", "old");
  CachedSecretStore cached(base);

  base->fail(Op::readOp, "k");
  EXPECT_FALSE(cached.read("k"));
  base->fail(Op::readOp, "k", false);
  EXPECT_EQ(cached.read("k"), value("old"));
  // One failed read and one good one: the failure was not remembered as an answer.
  EXPECT_EQ(base->calls(Op::readOp, "k"), 2);

  // A failed write forgets the name, so the next read asks the base again.
  base->fail(Op::writeOp, "k");
  EXPECT_FALSE(cached.write("k", "new"));
  EXPECT_EQ(cached.read("k"), value("old"));
  EXPECT_EQ(base->calls(Op::readOp, "k"), 3);
  // A failed delete also drops the cached value, so the read after it takes the count from 3 to 4.
  base->fail(Op::removeOp, "k");
  EXPECT_FALSE(cached.remove("k"));
  EXPECT_EQ(cached.read("k"), value("old"));
  EXPECT_EQ(base->calls(Op::readOp, "k"), 4);
}

TEST(CachedSecretStore, ASlowReadOfTheOldValueNeverOverwritesAFinishedWrite) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("k", "old");
  CachedSecretStore cached(base);
  Gate tookValue;
  // Holding the reader after the base has handed over its value means it carries "old" while the
  // write goes through.
  base->hook(Op::readOp, "k", {.after = &tookValue});
  // The gate passes every caller once it is open; the slow reader is held at `tookValue` until then.
  std::thread reader([&] { EXPECT_EQ(cached.read("k"), value("old")); });
  // Without this wait the write could finish before the read began, and the reader would then see
  // "new".
  tookValue.waitForArrival();
  ASSERT_TRUE(cached.write("k", "new"));
  tookValue.open();
  reader.join();
  // The late reader may return "old" to its own caller but must not store it; otherwise this read
  // would give the old value.
  EXPECT_EQ(cached.read("k"), value("new"));
  EXPECT_EQ(base->calls(Op::readOp, "k"), 1);  // the written value came from the cache
}

TEST(CachedSecretStore, AReadThatOverlapsAWriteIsNotCached) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("k", "old");
  CachedSecretStore cached(base);
  // Here the write begins before the read, so checking just for writes that start after a read
  // would miss the overlap. One gate holds the write before it reaches the base, the other holds
  // the read once it has its value.
  Gate writing, tookValue;
  base->hook(Op::writeOp, "k", {.before = &writing});
  base->hook(Op::readOp, "k", {.after = &tookValue});
  std::thread writer([&] { EXPECT_TRUE(cached.write("k", "new")); });
  writing.waitForArrival();
  // The read starts while the write is under way, takes the old value, and returns after the write.
  std::thread reader([&] { EXPECT_EQ(cached.read("k"), value("old")); });
  tookValue.waitForArrival();
  // The write has to finish first, so that the reader returns to a cache that already holds the
  // new value.
  writing.open();
  writer.join();
  tookValue.open();
  reader.join();
  EXPECT_EQ(cached.read("k"), value("new"));
  EXPECT_EQ(base->calls(Op::readOp, "k"), 1);
}

// --- Gated store -----------------------------------------------------------------------------------

TEST(GatedSecretStore, ShutUntilWarmedThenOpenButForFailedNames) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("a", "A");
  base->put("broken", "B");
  base->fail(Op::readOp, "broken");
  auto gated = GatedSecretStore::make(base);

  // Before the pass a read reports the name as absent instead of waiting or asking the base, which
  // the count of 0 confirms.
  EXPECT_EQ(gated->read("a"), kAbsent);
  EXPECT_EQ(base->calls(Op::readOp, "a"), 0);
  EXPECT_FALSE(gated->isReady());
  ASSERT_TRUE(gated->write("early", "E"));  // written before the pass: visible at once
  EXPECT_EQ(gated->read("early"), value("E"));

  Signal warmed;
  // One name in the pass fails, yet the callback still comes and the store counts as ready.
  gated->warm({"a", "broken"}, warmed.callback());
  ASSERT_TRUE(warmed.wait());
  EXPECT_TRUE(gated->isReady());
  EXPECT_EQ(base->calls(Op::readOp, "a"), 1);
  EXPECT_EQ(gated->read("a"), value("A"));
  EXPECT_EQ(gated->read("early"), value("E"));

  // The failed name stays shut, even once the base would answer, until it is written.
  base->fail(Op::readOp, "broken", false);
  EXPECT_EQ(gated->read("broken"), kAbsent);
  // The single read is the one made by the pass; the shut name is answered without going to the
  // base.
  EXPECT_EQ(base->calls(Op::readOp, "broken"), 1);
  ASSERT_TRUE(gated->write("broken", "fixed"));
  EXPECT_EQ(gated->read("broken"), value("fixed"));
}

TEST(GatedSecretStore, ChangesDuringThePassWin) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("deleted", "old");
  base->put("rewritten", "old");
  base->fail(Op::readOp, "rewritten");
  Gate holdPass;
  // "last" has no value in the base. It just gives the pass a place to stop after the two names
  // before it, so it must stay at the end of the list.
  base->hook(Op::readOp, "last", {.before = &holdPass});
  auto gated = GatedSecretStore::make(base);

  Signal warmed;
  gated->warm({"deleted", "rewritten", "last"}, warmed.callback());
  holdPass.waitForArrival();  // the pass has read "deleted" and failed "rewritten"
  ASSERT_TRUE(gated->remove("deleted"));
  ASSERT_TRUE(gated->write("rewritten", "new"));
  // From here the base would answer, so a shut name can no longer be blamed on the base still
  // failing.
  base->fail(Op::readOp, "rewritten", false);
  EXPECT_EQ(gated->read("deleted"), kAbsent);
  EXPECT_EQ(gated->read("rewritten"), value("new"));
  holdPass.open();
  ASSERT_TRUE(warmed.wait());
  EXPECT_EQ(gated->read("deleted"), kAbsent);
  EXPECT_EQ(gated->read("rewritten"), value("new"));  // written during the pass: not marked failed
}

TEST(GatedSecretStore, OnlyTheFirstWarmDoesAnything) {
  auto base = std::make_shared<FakeSecretStore>();
  auto gated = GatedSecretStore::make(base);
  Signal first;
  gated->warm({"a"}, first.callback());
  bool secondCalled = false;
  gated->warm({"a", "b"}, [&] { secondCalled = true; });
  // Waiting for the first pass makes the counts below final.
  ASSERT_TRUE(first.wait());
  EXPECT_EQ(base->calls(Op::readOp, "a"), 1);
  EXPECT_EQ(base->calls(Op::readOp, "b"), 0);
  EXPECT_FALSE(secondCalled);
}

TEST(GatedSecretStore, ThePassOutlivesTheCallersReference) {
  auto base = std::make_shared<FakeSecretStore>();
  Gate holdPass;
  base->hook(Op::readOp, "a", {.before = &holdPass});
  Signal warmed;
  {
    // The test's own reference ends with this block while the pass cannot get beyond "a", so the
    // pass itself has to keep the store alive until the callback has run.
    auto gated = GatedSecretStore::make(base);
    gated->warm({"a"}, warmed.callback());
  }
  holdPass.open();
  EXPECT_TRUE(warmed.wait());
}

// --- Closing store ---------------------------------------------------------------------------------

struct ReportLog {
  // The events come from a background pass, so adding one takes the lock.
  std::mutex lock;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard guard(lock);
    events.push_back(std::move(e));
  }
};

TEST(ClosingSecretStore, HiddenAtOnceDeletedLater) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("a", "A");
  Gate deleting;
  // Holds the pass before the base removes anything, so the checks below see a name that is hidden
  // but still stored.
  base->hook(Op::removeOp, "a", {.before = &deleting});
  auto closing = ClosingSecretStore::make(base, {});
  Signal done;
  closing->deleteInBackground({"a"}, done.callback());
  EXPECT_EQ(closing->read("a"), kAbsent);
  EXPECT_TRUE(closing->isClosed("a"));
  EXPECT_EQ(base->peek("a"), "A");  // not yet deleted
  deleting.open();
  ASSERT_TRUE(done.wait());
  EXPECT_EQ(base->peek("a"), std::nullopt);
  // The mark is gone by the time the callback runs, so a caller may rely on the name being usable
  // again then.
  EXPECT_FALSE(closing->isClosed("a"));
}

TEST(ClosingSecretStore, AWriteAfterTheRequestWins) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("a", "old");
  base->put("first", "f");
  Gate holdPass;
  base->hook(Op::removeOp, "first", {.before = &holdPass});
  auto closing = ClosingSecretStore::make(base, {});
  Signal done;
  closing->deleteInBackground({"first", "a"}, done.callback());
  holdPass.waitForArrival();
  // The write has its own thread so that the gate can be opened even if the write has to wait for
  // the pass. Whichever reaches "a" first, the new value must remain: the pass either skips the
  // name or deletes it before the write lands.
  std::thread writer([&] { EXPECT_TRUE(closing->write("a", "x")); });
  holdPass.open();
  writer.join();
  ASSERT_TRUE(done.wait());
  EXPECT_EQ(base->peek("a"), "x");
  EXPECT_EQ(closing->read("a"), value("x"));
  EXPECT_FALSE(closing->isClosed("a"));
}

TEST(ClosingSecretStore, ANewerDeletionTakesAPendingOneOver) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("a", "A");
  Gate holdPass;
  base->hook(Op::removeOp, "first", {.before = &holdPass});
  auto closing = ClosingSecretStore::make(base, {});
  Signal firstDone, secondDone;
  closing->deleteInBackground({"first", "a"}, firstDone.callback());
  holdPass.waitForArrival();
  // The first pass is still held at "first" and has not come to "a". One of the two requests
  // performs the deletion, hence a single remove call, but both callbacks must come.
  closing->deleteInBackground({"a"}, secondDone.callback());
  holdPass.open();
  ASSERT_TRUE(firstDone.wait());
  ASSERT_TRUE(secondDone.wait());
  EXPECT_EQ(base->calls(Op::removeOp, "a"), 1);
  EXPECT_FALSE(closing->isClosed("a"));
}

TEST(ClosingSecretStore, FailedDeletionsAreReportedOnceThenDoneAndStayHidden) {
  struct Case {
    std::vector<std::string> failing;
    std::vector<std::string> expectedEvents;
  };
  // Two failures make one report with a code for each, sent before "done". Without failures there
  // is no report at all.
  const Case cases[] = {
      {{"a", "c"}, {"report client_delete_failed client_delete_failed", "done"}},
      {{}, {"done"}},
  };
  for (const auto& c : cases) {
    auto base = std::make_shared<FakeSecretStore>();
    for (const char* name : {"a", "b", "c"}) base->put(name, "v");
    for (const auto& name : c.failing) base->fail(Op::removeOp, name);
    auto log = std::make_shared<ReportLog>();
    auto closing = ClosingSecretStore::make(base, [log](std::vector<std::string> codes) {
      std::string line = "report";
      for (const auto& code : codes) line += " " + code;
      log->add(line);
    });
    Signal done;
    closing->deleteInBackground({"a", "b", "c"}, [&, log] {
      log->add("done");
      done.promise.set_value();
    });
    ASSERT_TRUE(done.wait());
    // The log is read without its lock: the last event is added before the promise is set, and the
    // wait above returns after that.
    EXPECT_EQ(log->events, c.expectedEvents);
    for (const char* name : {"a", "b", "c"}) {
      const bool failed = std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end();
      EXPECT_EQ(closing->read(name), kAbsent) << name;  // a failed one is still in the base, yet hidden
      EXPECT_EQ(closing->isClosed(name), failed) << name;
      EXPECT_EQ(base->peek(name).has_value(), failed) << name;
    }
  }
}

TEST(ClosingSecretStore, ForegroundDeleteHidesUntilItSucceeds) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("a", "A");
  auto closing = ClosingSecretStore::make(base, {});
  base->fail(Op::removeOp, "a");
  // The failure is returned to the caller, yet the name stays hidden although the base still has
  // its value. A later remove that succeeds lifts the mark, and writes show again.
  EXPECT_FALSE(closing->remove("a"));
  EXPECT_TRUE(closing->isClosed("a"));
  EXPECT_EQ(closing->read("a"), kAbsent);
  base->fail(Op::removeOp, "a", false);
  EXPECT_TRUE(closing->remove("a"));
  EXPECT_FALSE(closing->isClosed("a"));
  ASSERT_TRUE(closing->write("a", "again"));
  EXPECT_EQ(closing->read("a"), value("again"));
}

// --- Deferred store --------------------------------------------------------------------------------

TEST(DeferredSecretStore, ChoosesOnceAtTheFirstCallFromAnyThreadAndKeepsThatChoice) {
  auto base = std::make_shared<FakeSecretStore>();
  base->put("present", "v");
  // Atomic because the choosing function runs on whichever thread calls first.
  std::atomic<int> choices = 0;
  Gate choosing;
  DeferredSecretStore deferred([&]() -> std::shared_ptr<SecretStore> {
    ++choices;
    // Keeps the choice unfinished, giving the second caller time to arrive while it is under way.
    choosing.pass();
    return base;
  });
  EXPECT_EQ(choices, 0) << "building the store chooses nothing";

  // Two first callers at once: one chooses, the other waits for that choice.
  auto first = std::async(std::launch::async, [&] { return deferred.read("present"); });
  auto second = std::async(std::launch::async, [&] { return deferred.read("missing"); });
  // Returns once a choice has begun. The second caller may not have started by then; it must get
  // the same store either way, so the count stays at 1.
  choosing.waitForArrival();
  choosing.open();
  EXPECT_EQ(first.get(), value("v"));
  EXPECT_EQ(second.get(), kAbsent);

  ASSERT_TRUE(deferred.write("written", "w"));
  EXPECT_EQ(base->peek("written"), "w");
  ASSERT_TRUE(deferred.remove("present"));
  EXPECT_EQ(base->peek("present"), std::nullopt);
  base->fail(Op::readOp, "written");
  EXPECT_FALSE(deferred.read("written")) << "the chosen store's failures come through";
  EXPECT_EQ(choices, 1);
}

// --- All three under concurrent callers (run under TSan too) ----------------------------------------

TEST(SecretStoreWrappers, ConcurrentCallersLeaveNoStaleCache) {
  auto base = std::make_shared<FakeSecretStore>();
  auto cached = std::make_shared<CachedSecretStore>(base);
  // Both wrappers sit on the same cached store, so deletions through one and writes through the
  // other meet in one cache.
  auto closing = ClosingSecretStore::make(cached, {});
  auto gated = GatedSecretStore::make(cached);
  const std::vector<std::string> names = {"n0", "n1", "n2", "n3"};
  Signal warmed;
  // The pass is started before the callers, so its reads can overlap their writes and deletions.
  gated->warm(names, warmed.callback());

  std::vector<std::shared_ptr<Signal>> passes;
  std::mutex passesLock;
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&, t] {
      // The thread number is the seed, so a thread makes the same choices in each run and just the
      // interleaving varies. Six threads make 400 calls each, 2400 in total.
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 400; ++i) {
        const std::string& name = names[rng() % names.size()];
        SecretStore& store = rng() % 2 ? static_cast<SecretStore&>(*closing) : *gated;
        switch (rng() % 5) {
          case 0:
          case 1:
            (void)store.read(name);
            break;
          case 2:
            (void)store.write(name, "t" + std::to_string(t) + "-" + std::to_string(i));
            break;
          case 3:
            (void)store.remove(name);
            break;
          case 4: {
            // The shared pointer kept in the list is what keeps the Signal alive, as the callback
            // itself holds a bare pointer.
            auto pass = std::make_shared<Signal>();
            {
              // The lock covers just the push and is released before the store is called.
              std::lock_guard guard(passesLock);
              passes.push_back(pass);
            }
            closing->deleteInBackground({name}, pass->callback());
            break;
          }
        }
      }
    });
  }
  // After the joins nobody adds to the list, so it is walked below without the lock.
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(warmed.wait());
  // Deletions may still be running after their callers have ended; comparing before they finish
  // could catch the cache and the base halfway through a change.
  for (const auto& pass : passes) ASSERT_TRUE(pass->wait());
  // Once everything has settled, the cache agrees with the base for every name.
  for (const auto& name : names) EXPECT_EQ(cached->read(name), Read(base->peek(name))) << name;
}

}  // namespace
}  // namespace quv
