/*
 * Tests the pool that keeps CLI processes between requests, using fake agents that count their
 * kills and a manual clock for ages. A slot joins through add, is found again by key, digest and
 * the fingerprints it has seen, and leaves by eviction, sweep, drop or shutdown; warm-ups put in a
 * spare that takeSpare hands out. Methods ending in "Locked", and the fields of pooled slots, are
 * used with the pool's lock held. The other pool methods are called without it, because agents are
 * killed outside the lock. The last test runs these paths from eight threads at once.
 */
#include "engine/agentcli/wrapper_sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/agentcli/codex_cli.h"
#include "engine/stream/run_registry.h"
#include "support/fake_wrapper_agent.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeWrapperAgent;
using test::FakeWrapperStarts;
using Fps = WrapperSessions::Fingerprints;
using SlotPtr = WrapperSessions::SlotPtr;

// Sets only the fields the tests vary. Equal arguments give equal digests, which lets a seeded
// slot or a warm-up match a later lookup.
ModelRequest request(std::string system, std::vector<ToolSpec> tools = {}) {
  ModelRequest r;
  r.system = std::move(system);
  r.tools = std::move(tools);
  return r;
}

const std::string sysA = WrapperSessions::runDigest(request("A"));
const std::string sysB = WrapperSessions::runDigest(request("B"));
// What a spare warmed without tools carries as its `tools`, so seeded spares look like real ones.
const std::string noTools = codex_cli::toolSet({});

// Waits in real time for work the pool handed to workers (warm-ups, sweeps).
bool eventually(const std::function<bool()>& done) {
  // Up to 2000 tries 5 ms apart, about 10 s, and a last one after the final sleep.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    sleepFor(5ms, {});
  }
  return done();
}

// The clock and the starts are declared before the pool, so they are destroyed after the rig's own
// hold on it.
struct Rig {
  ManualClock clock;
  FakeWrapperStarts starts;
  std::shared_ptr<WrapperSessions> pool;

  explicit Rig(Duration sweepEvery = 60s) : pool(WrapperSessions::make(clock, sweepEvery, 2s)) {
    // A kill under the pool's lock would deadlock here.
    starts.onKill([this] { (void)pool->size(); });
  }
  // Warm-ups still running use the clock and the starts, so they must have ended before the
  // members go. Shutdown comes first, so that an agent arriving during the wait is killed and not
  // kept.
  ~Rig() {
    pool->shutdown();
    RunRegistry::shared().waitIdle(std::chrono::seconds(10));
  }

  // The defaults describe a live, idle process of key "k" with digest sysA, used just now. `age`
  // counts back from the manual clock's present time.
  struct Shape {
    std::string key = "k";
    std::string system = sysA;
    Fps seen;
    bool busy = false;
    bool spare = false;
    std::vector<std::string> pending;
    Duration age = 0s;
    bool dead = false;
  };

  // Makes a slot without pooling it. Its agent's callback asks for the pool's size, which takes
  // the lock, so a kill made under the lock would hang the test.
  SlotPtr slot(const Shape& shape) {
    auto agent = std::make_shared<FakeWrapperAgent>(0, ModelRequest{}, [this] { (void)pool->size(); });
    agent->setDead(shape.dead);
    auto slot = std::make_shared<WrapperSessions::Slot>();
    slot->agent = agent;
    slot->key = shape.key;
    slot->system = shape.system;
    slot->seen = shape.seen;
    slot->busy = shape.busy;
    slot->spare = shape.spare;
    slot->tools = shape.spare ? noTools : "";
    slot->pending = shape.pending;
    slot->lastUse = clock.monotonic() - shape.age;
    return slot;
  }

  // Puts slots in the pool in order, killing nothing: each is admitted fresh, alive and without fingerprints, and
  // aged or found dead only once all are in.
  std::vector<SlotPtr> seed(const std::vector<Shape>& shapes) {
    std::vector<SlotPtr> out;
    std::lock_guard guard(pool->lock);
    for (const auto& shape : shapes) {
      // Admitted as busy, because busy slots are neither evicted nor superseded. Admitted idle, a
      // slot could be pushed out by the next one, as with two shapes that share a first
      // fingerprint. The real state is written in the second loop.
      out.push_back(slot({.key = shape.key, .system = shape.system, .seen = shape.seen, .busy = true}));
      EXPECT_TRUE(pool->addLocked(out.back(), {}).empty());
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const SlotPtr& made = out[i];
      made->busy = shapes[i].busy;
      made->spare = shapes[i].spare;
      made->tools = shapes[i].spare ? noTools : "";
      made->pending = shapes[i].pending;
      made->lastUse = clock.monotonic() - shapes[i].age;
      static_cast<FakeWrapperAgent&>(*made->agent).setDead(shapes[i].dead);
    }
    return out;
  }

  // Returns a copy, so a test can look at it and kill or drop slots without holding the lock.
  std::vector<SlotPtr> list() {
    std::lock_guard guard(pool->lock);
    return pool->listLocked();
  }

  // An admission passes the epoch it read earlier; a shutdown in between makes that number stale
  // and the pool refuses the slot.
  std::uint64_t epoch() {
    std::lock_guard guard(pool->lock);
    return pool->epochLocked();
  }
};

// The cast holds because the agents in these tests come from Rig::slot or from FakeWrapperStarts.
int kills(const SlotPtr& slot) { return static_cast<FakeWrapperAgent&>(*slot->agent).kills(); }

TEST(WrapperSessions, RunDigestAndToolSet) {
  EXPECT_EQ(WrapperSessions::runDigest(ModelRequest{}),
            "96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7");  // printf '\0\0' | sha256sum
  ModelRequest full = request("sys");
  full.reasoning = Reasoning(true, "high");
  EXPECT_EQ(WrapperSessions::runDigest(full), "ae280dff3a77be35193c5be54e6f5f5edf1b2de53b194c17d3b8a914cbfb886c");
  // A missing system prompt and an empty one count as the same.
  EXPECT_EQ(WrapperSessions::runDigest(request("")), WrapperSessions::runDigest(ModelRequest{}));
  // The model and the messages are not part of the digest: changing both leaves it as it was, so a
  // process can be found again as its conversation grows.
  full.model = "another";
  full.messages = {Message{Role::user, {TextBlock{"hi"}}}};
  EXPECT_EQ(WrapperSessions::runDigest(full), "ae280dff3a77be35193c5be54e6f5f5edf1b2de53b194c17d3b8a914cbfb886c");

  const ToolSpec read{"Read", "Reads a file", JSONObject{{"type", "object"}}};
  const ToolSpec bash{"Bash", "Runs a command", JSONObject{{"type", "object"}}};
  EXPECT_EQ(codex_cli::toolSet({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The order of the tools makes no difference, but a changed description or input schema does, as
  // the next checks show.
  EXPECT_EQ(codex_cli::toolSet({read, bash}), codex_cli::toolSet({bash, read}));
  ToolSpec reworded = bash;
  reworded.description = "Runs a shell command";
  EXPECT_NE(codex_cli::toolSet({read, reworded}), codex_cli::toolSet({read, bash}));
  ToolSpec reshaped = bash;
  reshaped.inputSchema = JSONObject{{"type", "object"}, {"required", JSONArray{"command"}}};
  EXPECT_NE(codex_cli::toolSet({read, reshaped}), codex_cli::toolSet({read, bash}));
  // NUL separators keep the fields apart.
  EXPECT_NE(codex_cli::toolSet({ToolSpec{"ab", "c", {}}}), codex_cli::toolSet({ToolSpec{"a", "bc", {}}}));
}

TEST(WrapperSessions, Matching) {
  using Shape = Rig::Shape;
  struct Case {
    const char* name;
    std::vector<Shape> slots;
    Fps fps;
    int match;  // index into slots, -1 for none
  };
  // A slot matches when its `seen` is a true prefix of the request's fingerprints, leaving at
  // least one new message to send. For {a, b, c}, {a, b} beats {a} by length and {a, x} is no
  // prefix, so index 1 wins. A request equal to `seen` has nothing new and finds none. Spares,
  // busy and dead slots are skipped, as are those of another key or digest.
  const std::vector<Case> cases{
      {"nothing new", {{.seen = {"a", "b"}}}, {"a", "b"}, -1},
      {"a spare", {{.spare = true}}, {"a"}, -1},
      {"the longest prefix", {{.seen = {"a"}}, {.seen = {"a", "b"}}, {.seen = {"a", "x"}}}, {"a", "b", "c"}, 1},
      {"a tie goes to the earlier", {{.seen = {"a", "b"}}, {.seen = {"a", "b"}}}, {"a", "b", "c"}, 0},
      {"busy", {{.seen = {"a"}, .busy = true}}, {"a", "b"}, -1},
      {"dead", {{.seen = {"a"}, .dead = true}}, {"a", "b"}, -1},
      {"another key", {{.key = "other", .seen = {"a"}}}, {"a", "b"}, -1},
      {"another digest", {{.system = sysB, .seen = {"a"}}}, {"a", "b"}, -1},
      {"not a prefix", {{.seen = {"b"}}}, {"a", "b"}, -1},
      {"longer than the request", {{.seen = {"a", "b", "c"}}}, {"a", "b"}, -1},
  };
  for (const auto& c : cases) {
    Rig rig;
    const auto slots = rig.seed(c.slots);
    std::lock_guard guard(rig.pool->lock);
    const SlotPtr match = rig.pool->matchLocked("k", c.fps, sysA);
    EXPECT_EQ(match, c.match < 0 ? nullptr : slots[static_cast<std::size_t>(c.match)]) << c.name;
  }
}

TEST(WrapperSessions, StoppingLatchOfTheConversation) {
  Rig rig;
  const auto slots = rig.seed({{.seen = {"a", "b"}, .busy = true}, {.seen = {}, .busy = true}});
  auto latch = std::make_shared<WrapperSessions::Latch>();
  std::lock_guard guard(rig.pool->lock);
  // A busy slot of this conversation isn't enough: without a latch there is nothing to wait for.
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"a", "b", "c"}, sysA), nullptr);
  slots[0]->stopping = latch;
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"a", "b", "c"}, sysA), latch);
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"a", "b"}, sysA), nullptr);  // nothing new
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"a", "x", "c"}, sysA), nullptr);
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"a", "b", "c"}, sysB), nullptr);
  slots[1]->stopping = std::make_shared<WrapperSessions::Latch>();  // an empty `seen` is a prefix of anything
  // {a, b} is no prefix of {z}, so the first slot's latch is passed over and the second one's is
  // returned.
  EXPECT_EQ(rig.pool->stoppingLocked("k", {"z"}, sysA), slots[1]->stopping);
}

// The pool aims at four processes. Each case seeds it, offers one slot and compares who was killed
// and how many remain. Room is made by killing a spare first, then the idle slot unused for
// longest without pending calls, then the one unused for longest with them. Busy slots that are
// alive stay, so four of them let the pool grow to five.
TEST(WrapperSessions, AdmissionAndEviction) {
  using Shape = Rig::Shape;
  struct Case {
    const char* name;
    std::vector<Shape> pooled;
    Shape offered;
    Fps fps;
    std::vector<int> killed;  // indexes into pooled; 4 stands for the offered slot
    std::size_t size;
  };
  const Shape offered{.seen = {"n1"}, .busy = true};
  // In the second case the ages are 10, 30, 40 and 20 s; the slot of 40 s has a pending call, so
  // the one of 30 s goes. In the third, the slot of 50 s is busy and all others have pending
  // calls, so again 30 s goes. In the superseding case {n1, x} is killed for starting with the
  // offered n1, while the slot with a pending call and the one of another digest stay: 4 - 1 + 1 =
  // 4.
  const std::vector<Case> cases{
      {"a spare goes first",
       {{.seen = {"a"}, .age = 10s}, {.spare = true}, {.seen = {"c"}, .age = 20s}, {.seen = {"d"}, .age = 30s}},
       offered,
       {"n1", "n2"},
       {1},
       4},
      {"then the least recently used without pending calls",
       {{.seen = {"a"}, .age = 10s},
        {.seen = {"b"}, .age = 30s},
        {.seen = {"c"}, .pending = {"t"}, .age = 40s},
        {.seen = {"d"}, .age = 20s}},
       offered,
       {"n1", "n2"},
       {1},
       4},
      {"then the least recently used with",
       {{.seen = {"a"}, .pending = {"t"}, .age = 10s},
        {.seen = {"b"}, .pending = {"t"}, .age = 30s},
        {.seen = {"c"}, .busy = true, .age = 50s},
        {.seen = {"d"}, .pending = {"t"}, .age = 20s}},
       offered,
       {"n1", "n2"},
       {1},
       4},
      {"a tie evicts the earlier",
       {{.seen = {"a"}, .age = 5s}, {.seen = {"b"}, .age = 5s}, {.seen = {"c"}, .age = 5s}, {.seen = {"d"}, .age = 5s}},
       offered,
       {"n1", "n2"},
       {0},
       4},
      {"a spare is refused by four idle processes",
       {{.seen = {"a"}, .age = 10s}, {.seen = {"b"}, .age = 30s}, {.seen = {"c"}, .age = 40s}, {.seen = {"d"}}},
       {.spare = true},
       {},
       {4},
       4},
      {"a spare replaces a spare",
       {{.seen = {"a"}}, {.spare = true, .age = 3s}, {.seen = {"c"}}, {.seen = {"d"}}},
       {.spare = true},
       {},
       {1},
       4},
      {"four busy let a fifth in",
       {{.seen = {"a"}, .busy = true},
        {.seen = {"b"}, .busy = true},
        {.seen = {"c"}, .busy = true},
        {.seen = {"d"}, .busy = true}},
       offered,
       {"n1", "n2"},
       {},
       5},
      {"the same first message supersedes an idle process",
       {{.seen = {"n1", "x"}}, {.seen = {"n1"}, .pending = {"t"}}, {.system = sysB, .seen = {"n1"}}, {.seen = {"b"}}},
       offered,
       {"n1", "n2", "n3"},
       {0},
       4},
      {"but not a busy one", {{.seen = {"n1"}, .busy = true}}, offered, {"n1", "n2"}, {}, 2},
      {"idle for 900 s stays, a nanosecond more goes",
       {{.seen = {"a"}, .age = 900s}, {.seen = {"b"}, .age = 900s + 1ns}, {.seen = {"c"}, .busy = true, .age = 2000s}},
       offered,
       {"n1", "n2"},
       {1},
       3},
      {"a dead process goes, busy or not",
       {{.seen = {"a"}, .busy = true, .dead = true}, {.seen = {"b"}, .dead = true}},
       offered,
       {"n1", "n2"},
       {0, 1},
       1},
  };
  for (const auto& c : cases) {
    Rig rig;
    const auto pooled = rig.seed(c.pooled);
    const SlotPtr slot = rig.slot(c.offered);
    const std::uint64_t epoch = rig.epoch();
    // True means that the epoch was current, not that the slot is in the pool: the refused spare
    // also gets true and is killed.
    EXPECT_TRUE(rig.pool->add(slot, c.fps, epoch)) << c.name;
    std::vector<int> killed;
    for (std::size_t i = 0; i < pooled.size(); ++i) {
      if (kills(pooled[i]) > 0) killed.push_back(static_cast<int>(i));
      EXPECT_LE(kills(pooled[i]), 1) << c.name;
    }
    if (kills(slot) > 0) killed.push_back(4);
    EXPECT_EQ(killed, c.killed) << c.name;
    const auto list = rig.list();
    EXPECT_EQ(list.size(), c.size) << c.name;
    for (const SlotPtr& listed : list) EXPECT_EQ(kills(listed), 0) << c.name;
    // The same admission again finds nothing more to kill: a forgotten dead process is not killed twice.
    const SlotPtr again = rig.slot({.busy = true});
    // This admission may evict another slot to make room, so the counts may rise from 0 to 1, but
    // not to 2.
    EXPECT_TRUE(rig.pool->add(again, {}, epoch));
    for (std::size_t i = 0; i < pooled.size(); ++i) EXPECT_LE(kills(pooled[i]), 1) << c.name;
  }
}

TEST(WrapperSessions, EvictionOrderSkipsBusySlots) {
  Rig rig;
  auto busy = rig.slot({.busy = true, .spare = true});
  auto older = rig.slot({.pending = {"t"}, .age = 50s});
  auto newer = rig.slot({.age = 1s});
  std::lock_guard guard(rig.pool->lock);
  EXPECT_EQ(WrapperSessions::evictable({}), std::nullopt);
  EXPECT_EQ(WrapperSessions::evictable({busy}), std::nullopt);
  // The answer is an index into the list. `newer` wins although `older` has been unused for 50 s,
  // because `older` has a pending call; the busy spare at index 0 is skipped.
  EXPECT_EQ(WrapperSessions::evictable({busy, older, newer}), 2u);
  EXPECT_EQ(WrapperSessions::evictable({busy, older}), 1u);
}

TEST(WrapperSessions, SweepKillsIdleProcessesAndStopsOnAnEmptyPool) {
  Rig rig(20ms);
  const auto slots = rig.seed({{.seen = {"a"}}, {.seen = {"b"}}, {.seen = {"c"}, .busy = true}});
  {
    std::lock_guard guard(rig.pool->lock);
    EXPECT_TRUE(rig.pool->sweepArmedLocked());
  }
  // One second past the idle limit of 900 s for all three slots. The sweep runs on another thread,
  // so its kills are polled for.
  rig.clock.advance(901s);
  ASSERT_TRUE(eventually([&] { return kills(slots[0]) == 1 && kills(slots[1]) == 1; }));
  EXPECT_EQ(rig.list(), std::vector<SlotPtr>{slots[2]});  // busy: never swept for idleness
  {
    std::lock_guard guard(rig.pool->lock);
    EXPECT_TRUE(rig.pool->sweepArmedLocked());
    // Its last use is still 901 s back, so the next sweep takes it as soon as it is no longer
    // busy.
    slots[2]->busy = false;
  }
  ASSERT_TRUE(eventually([&] { return kills(slots[2]) == 1; }));
  // Polled apart from the kill, since the sweep may be disarmed a moment later.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(rig.pool->lock);
    return !rig.pool->sweepArmedLocked();
  }));
  EXPECT_TRUE(rig.list().empty());
}

TEST(WrapperSessions, SweepKeepsTheLimitAndRemovesDeadProcesses) {
  Rig rig;
  const auto slots = rig.seed({{.seen = {"a"}, .age = 900s}, {.seen = {"b"}, .busy = true}});
  // Being busy protects a slot from the idle limit, not from removal once its process is dead.
  static_cast<FakeWrapperAgent&>(*slots[1]->agent).setDead(true);
  rig.pool->sweepStale();
  EXPECT_EQ(rig.list(), std::vector<SlotPtr>{slots[0]});
  EXPECT_EQ(kills(slots[1]), 1);
  // The first slot was exactly 900 s old and stayed; one nanosecond more puts it over the limit.
  rig.clock.advance(1ns);
  rig.pool->sweepStale();
  EXPECT_TRUE(rig.list().empty());
  EXPECT_EQ(kills(slots[0]), 1);
  std::lock_guard guard(rig.pool->lock);
  EXPECT_FALSE(rig.pool->sweepArmedLocked());
}

TEST(WrapperSessions, WarmUpsMakeOneSpareForOneKey) {
  Rig rig;
  rig.pool->warm("B", request("B"), rig.starts.start());
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  ASSERT_EQ(rig.starts.agents().size(), 1u);
  const auto spareB = rig.starts.agents()[0];

  // Warming A twice starts once, and takes B's spare away at once.
  rig.starts.hold();
  // Starts are held, so the second call finds the first warm-up in flight and joins it: the count
  // goes from 1 to 2, not to 3.
  rig.pool->warm("A", request("A"), rig.starts.start());
  rig.pool->warm("A", request("A"), rig.starts.start());
  // Checked without waiting: warm itself removes and kills the other key's spare before it
  // returns.
  EXPECT_EQ(spareB->kills(), 1);
  EXPECT_TRUE(rig.list().empty());
  rig.starts.release();
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(rig.starts.started(), 2u);
  auto list = rig.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->spare);
  EXPECT_EQ(list[0]->key, "A");
  EXPECT_EQ(list[0]->system, sysA);
  EXPECT_EQ(list[0]->tools, noTools);
  EXPECT_EQ(list[0]->lastUse, rig.clock.monotonic());

  // A spare of A with these tools is there already.
  rig.pool->warm("A", request("A"), rig.starts.start());
  EXPECT_EQ(rig.starts.started(), 2u);

  // Other tools: a new spare replaces the old one.
  const std::vector<ToolSpec> tools{{"Read", "Reads", JSONObject{}}};
  rig.pool->warm("A", request("A", tools), rig.starts.start());
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  // `list` is still the copy taken before this warm-up, so its slot is the replaced spare.
  EXPECT_EQ(static_cast<FakeWrapperAgent&>(*list[0]->agent).kills(), 1);
  list = rig.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->tools, codex_cli::toolSet(tools));

  // The key, the digest and the tool set must all agree. A miss leaves the spare where it is, as
  // the successful take after these two shows.
  EXPECT_EQ(rig.pool->takeSpare("A", sysA, noTools), nullptr);
  EXPECT_EQ(rig.pool->takeSpare("A", sysB, codex_cli::toolSet(tools)), nullptr);
  const SlotPtr taken = rig.pool->takeSpare("A", sysA, codex_cli::toolSet(tools));
  ASSERT_EQ(taken, list[0]);
  // A taken spare leaves the pool already marked busy and no longer spare. The caller owns it now
  // and has to add it again or end it.
  EXPECT_TRUE(taken->busy);
  EXPECT_FALSE(taken->spare);
  EXPECT_TRUE(rig.list().empty());
}

TEST(WrapperSessions, ASupersededWarmUpKillsItsAgentOnArrival) {
  Rig rig;
  rig.starts.hold();
  rig.pool->warm("A", request("first"), rig.starts.start());
  rig.pool->warm("A", request("second"), rig.starts.start());
  // Both starts must be under way before the release, so that there are two agents and the older
  // one arrives to find its warm-up replaced.
  ASSERT_TRUE(rig.starts.waitForStarts(2));
  rig.starts.release();
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  const auto agents = rig.starts.agents();
  ASSERT_EQ(agents.size(), 2u);
  // Agents are told apart by their request, since the order in which they come up is open.
  for (const auto& agent : agents) EXPECT_EQ(agent->kills(), agent->request.system == "first" ? 1 : 0);
  const auto list = rig.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->system, WrapperSessions::runDigest(request("second")));

  // A warm-up of another key abandons the one in flight.
  rig.starts.hold();
  rig.pool->warm("A", request("third"), rig.starts.start());
  rig.pool->warm("B", request("B"), rig.starts.start());
  rig.starts.release();
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  // Covers all agents so far: "first" was superseded, "second" was the pooled spare, "third" was
  // abandoned in flight. Each has one kill, and only B's lives on.
  for (const auto& agent : rig.starts.agents()) {
    EXPECT_EQ(agent->kills(), agent->request.system == "B" ? 0 : 1) << *agent->request.system;
  }
  EXPECT_EQ(rig.list().size(), 1u);
}

TEST(WrapperSessions, TakingASpareWaitsForItsWarmUp) {
  Rig rig;
  rig.starts.hold();
  rig.pool->warm("A", request("A"), rig.starts.start());
  SlotPtr taken;
  // The wait may begin before or after the release; the spare must come out either way. `taken` is
  // read only after the join.
  std::jthread waiter([&] { taken = rig.pool->takeSpare("A", sysA, noTools); });
  rig.starts.release();
  waiter.join();
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->busy);

  // A stopped wait returns none at once.
  rig.starts.hold();
  rig.pool->warm("A", request("A"), rig.starts.start());
  std::stop_source stop;
  // The start stays held until this thread has been joined, so only the stop can have ended its
  // wait.
  std::jthread stopped([&] { EXPECT_EQ(rig.pool->takeSpare("A", sysA, noTools, stop.get_token()), nullptr); });
  stop.request_stop();
  stopped.join();
  rig.starts.release();
}

TEST(WrapperSessions, AFailedWarmUpLeavesNothingBehind) {
  Rig rig;
  rig.starts.hold();
  rig.starts.fail(WrapperError{"no CLI"});
  rig.pool->warm("A", request("A"), rig.starts.start());
  // Kept from before the failure, because the pool forgets a failed warm-up and could not be asked
  // for it afterwards.
  std::shared_ptr<WrapperSessions::Warming> warming;
  {
    std::lock_guard guard(rig.pool->lock);
    warming = rig.pool->warmingLocked("A");
  }
  ASSERT_NE(warming, nullptr);
  // Starts as a real slot, so that the null checked below must have come from takeSpare.
  SlotPtr taken = std::make_shared<WrapperSessions::Slot>();
  std::jthread waiter([&] { taken = rig.pool->takeSpare("A", sysA, noTools); });
  ASSERT_TRUE(rig.starts.waitForStarts(1));
  rig.starts.release();
  waiter.join();
  EXPECT_EQ(taken, nullptr);
  // A failure has to finish the warm-up as well, or those waiting for it would stay blocked.
  EXPECT_TRUE(warming->finished());
  std::lock_guard guard(rig.pool->lock);
  EXPECT_EQ(rig.pool->warmingLocked("A"), nullptr);
  EXPECT_TRUE(rig.pool->listLocked().empty());
}

TEST(WrapperSessions, Shutdown) {
  Rig rig;
  const auto slots = rig.seed({{.seen = {"a"}}, {.seen = {"b"}, .busy = true}});
  const std::uint64_t epoch = rig.epoch();
  rig.starts.hold();
  rig.pool->warm("A", request("A"), rig.starts.start());
  ASSERT_TRUE(rig.starts.waitForStarts(1));

  rig.pool->shutdown();
  // Shutdown kills busy and idle processes alike, and has done so by the time it returns.
  EXPECT_EQ(kills(slots[0]), 1);
  EXPECT_EQ(kills(slots[1]), 1);
  {
    std::lock_guard guard(rig.pool->lock);
    EXPECT_TRUE(rig.pool->listLocked().empty());
    EXPECT_FALSE(rig.pool->sweepArmedLocked());
    // The raised epoch is what tells work begun before the shutdown from work begun after it.
    EXPECT_EQ(rig.pool->epochLocked(), epoch + 1);
  }

  rig.starts.release();  // the warm-up in flight comes up after the shutdown
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  ASSERT_EQ(rig.starts.agents().size(), 1u);
  EXPECT_EQ(rig.starts.agents()[0]->kills(), 1);
  EXPECT_TRUE(rig.list().empty());

  const SlotPtr late = rig.slot({.busy = true});
  // An add with the old epoch fails and kills the slot, so the caller has nothing left to clean
  // up. With the new epoch the pool takes slots again: a shutdown empties it but does not close
  // it.
  EXPECT_FALSE(rig.pool->add(late, {"a"}, epoch));
  EXPECT_EQ(kills(late), 1);
  EXPECT_TRUE(rig.list().empty());
  EXPECT_TRUE(rig.pool->add(late, {"a"}, epoch + 1));
  EXPECT_EQ(rig.list().size(), 1u);
}

TEST(WrapperSessions, DropRemovesByIdentityAndKills) {
  Rig rig;
  // Both slots have the same key, digest and fingerprints, so only their identity can tell which
  // one to remove.
  const auto slots = rig.seed({{.seen = {"a"}}, {.seen = {"a"}}});
  rig.pool->drop(slots[1]);
  EXPECT_EQ(rig.list(), std::vector<SlotPtr>{slots[0]});
  EXPECT_EQ(kills(slots[1]), 1);
  const SlotPtr outside = rig.slot({});
  // A slot outside the pool is killed too, and the list stays as it was. That suits a taken spare
  // that was not added back.
  rig.pool->drop(outside);
  EXPECT_EQ(kills(outside), 1);
  EXPECT_EQ(rig.list().size(), 1u);
}

TEST(WrapperLatch, WaitsUntilFinishedOrStopped) {
  WrapperLatch latch;
  std::stop_source stop;
  // A stop ends this wait without finishing the latch, so later waiters still block.
  std::jthread stopped([&] { latch.wait(stop.get_token()); });
  stop.request_stop();
  stopped.join();
  EXPECT_FALSE(latch.finished());
  // The wait may start before or after finish; it must return in both orders.
  std::jthread waiter([&] { latch.wait(); });
  latch.finish();
  waiter.join();
  EXPECT_TRUE(latch.finished());
  latch.wait();  // finished: returns at once
}

// Many requests and warm-ups at once: the pool's invariants hold throughout, and at the end every process that was
// started is killed exactly once.
TEST(WrapperSessions, Stress) {
  Rig rig;
  const std::vector<std::string> keys{"k0", "k1", "k2"};
  const std::vector<ModelRequest> requests{request("A"), request("B")};
  std::atomic<bool> running{true};
  std::atomic<int> violations{0};
  std::atomic<int> matched{0};
  std::atomic<int> sparesTaken{0};
  const auto start = rig.starts.start();

  auto worker = [&](int number) {
    // Seeded with the thread's number: each thread draws the same random numbers in each run,
    // though their interleaving differs.
    std::mt19937 random(static_cast<unsigned>(number));
    // Slots this thread has marked busy. They are its own to finish or drop until it gives them
    // back.
    std::vector<SlotPtr> held;
    // If the pool refuses the slot it has killed it already, so the slot is simply not kept.
    auto admit = [&](const SlotPtr& slot, const Fps& fps) {
      if (rig.pool->add(slot, fps, rig.epoch())) held.push_back(slot);
    };
    Fps fps;
    int conversations = 0;
    while (running) {
      const std::string& key = keys[random() % keys.size()];
      const ModelRequest& req = requests[random() % requests.size()];
      const std::string sys = WrapperSessions::runDigest(req);
      // Each thread's conversations grow a message a step, and start over now and then.
      if (fps.size() > 8) fps.clear();
      // The first fingerprint names the thread and the conversation, so threads don't match each
      // other's slots. Thread 3 begins with {3/1, 1}, then has {3/1, 1, 2}, and starts 3/2 once
      // the list holds more than 8.
      if (fps.empty()) fps.push_back(std::to_string(number) + "/" + std::to_string(++conversations));
      fps.push_back(std::to_string(fps.size()));
      switch (random() % 6) {
        case 0:
          rig.pool->warm(key, req, start);
          break;
        case 1:
          if (auto spare = rig.pool->takeSpare(key, sys, noTools)) {
            ++sparesTaken;
            admit(spare, fps);
          }
          break;
        case 2: {
          auto slot = std::make_shared<WrapperSessions::Slot>();
          slot->agent = *start(req, {});
          slot->key = key;
          slot->system = sys;
          slot->busy = true;
          slot->lastUse = rig.pool->now();
          admit(slot, fps);
          break;
        }
        case 3: {
          std::lock_guard guard(rig.pool->lock);
          if (auto slot = rig.pool->matchLocked(key, fps, sys)) {
            // Found and marked busy under one lock; with a gap between the two, another thread
            // could remove the slot before it is marked.
            slot->busy = true;
            held.push_back(slot);
            ++matched;
          }
          break;
        }
        case 4:  // a turn ends
          if (!held.empty()) {
            std::lock_guard guard(rig.pool->lock);
            held.back()->busy = false;
            // What has been seen so far is one message short of the next step's list, which makes
            // the slot a match later on.
            held.back()->seen = fps;
            held.back()->lastUse = rig.pool->now();
            held.pop_back();
          }
          break;
        case 5:
          if (!held.empty()) {
            // Called without the lock, since drop takes it itself and then kills.
            rig.pool->drop(held.back());
            held.pop_back();
          }
          break;
      }
      // Checked after each step of each thread: no slot is listed twice and there is at most one
      // spare. Violations are only counted here and judged after the run.
      std::lock_guard guard(rig.pool->lock);
      const auto& list = rig.pool->listLocked();
      std::set<WrapperSessions::Slot*> distinct;
      int spares = 0;
      for (const auto& slot : list) {
        distinct.insert(slot.get());
        spares += slot->spare ? 1 : 0;
      }
      if (distinct.size() != list.size() || spares > 1) ++violations;
    }
    std::lock_guard guard(rig.pool->lock);
    for (const auto& slot : held) slot->busy = false;
  };
  {
    // The threads are joined at the end of this block, so no worker can admit a slot after the
    // shutdown below. `running` has to be cleared before that, or the joins would not return.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back(worker, i);
    sleepFor(2s, {});
    running = false;
  }
  rig.pool->shutdown();
  // Warm-ups still in flight bring up agents after the shutdown. Those must have arrived and been
  // killed before the kills are counted.
  ASSERT_TRUE(RunRegistry::shared().waitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(violations, 0);
  EXPECT_GT(matched, 0);  // the run went through every path
  EXPECT_GT(sparesTaken, 0);
  const auto agents = rig.starts.agents();
  EXPECT_GT(agents.size(), 8u);
  for (const auto& agent : agents) EXPECT_EQ(agent->kills(), 1) << agent->number;
}

}  // namespace
}  // namespace quv
