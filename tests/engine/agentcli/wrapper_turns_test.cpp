// Requests through the wrapper pool with scripted agents: which process serves a request and what it is sent, the
// stream of a turn, and what a consumer that goes away does to the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/agentcli/wrapper_sessions.h"
#include "engine/agentcli/wrapper_transcript.h"
#include "engine/stream/run_registry.h"
#include "support/fake_wrapper_agent.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeWrapperAgent;
using test::FakeWrapperStarts;
using SlotPtr = WrapperSessions::SlotPtr;
using Turn = FakeWrapperAgent::Turn;

const ToolSpec kRead{"Read", "Reads a file", JSONObject{{"type", "object"}}};
const ToolSpec kBash{"Bash", "Runs a command", JSONObject{{"type", "object"}}};

Message user(std::string text) { return {Role::user, {TextBlock{std::move(text)}}}; }

ModelRequest request(std::vector<Message> messages, std::vector<ToolSpec> tools = {kRead}) {
  ModelRequest r;
  r.system = "You help.";
  r.messages = std::move(messages);
  r.tools = std::move(tools);
  return r;
}

Turn answers(std::vector<Block> blocks, std::vector<std::string> deltas = {}) {
  Turn turn;
  for (auto& delta : deltas) turn.events.push_back(ProviderEvent::textDelta(std::move(delta)));
  turn.outcome = WrapperStep{std::move(blocks), Usage{.inputTokens = 7, .outputTokens = 3}};
  return turn;
}

Turn stalls(std::string delta) {
  Turn turn = answers({TextBlock{"never"}}, {std::move(delta)});
  turn.stall = true;
  return turn;
}

struct Outcome {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;
};

Outcome drain(ProviderStream& stream) {
  Outcome out;
  while (auto next = stream.pop()) out.events.push_back(std::move(*next.value));
  out.error = stream.error();
  return out;
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    sleepFor(5ms, {});
  }
  return done();
}

// Cancels a stream as a consumer that goes away does, and waits until its producer has ended it.
std::optional<ModelError> abandon(ProviderStream& stream) {
  stream.cancel();
  EXPECT_TRUE(eventually([&] { return stream.finished(); }));
  return stream.error();
}

struct Rig {
  ManualClock clock;
  FakeWrapperStarts starts;
  std::shared_ptr<WrapperSessions> pool;

  explicit Rig(Duration interruptWait = 200ms) : pool(WrapperSessions::make(clock, 60s, interruptWait)) {
    starts.onKill([this] { (void)pool->size(); });  // a kill under the pool's lock would deadlock here
  }
  ~Rig() {
    for (const auto& agent : starts.agents()) {
      agent->releaseSends();
      agent->releaseTurn();
    }
    starts.release();
    pool->shutdown();
    EXPECT_TRUE(RunRegistry::shared().waitIdle(10s));
  }

  ProviderStream stream(const ModelRequest& r) { return pool->stream("k", r, starts.start()); }

  std::vector<SlotPtr> list() {
    std::lock_guard guard(pool->lock);
    return pool->listLocked();
  }
  // The single pooled slot once it is idle again.
  SlotPtr idle() {
    SlotPtr found;
    EXPECT_TRUE(eventually([&] {
      std::lock_guard guard(pool->lock);
      const auto& list = pool->listLocked();
      found = list.size() == 1 && !list[0]->busy ? list[0] : nullptr;
      return found != nullptr;
    }));
    return found;
  }
  std::shared_ptr<FakeWrapperAgent> agent(std::size_t i) { return starts.agents().at(i); }
};

std::vector<std::string> seenAfter(const std::vector<Message>& messages, const std::vector<Block>& answer) {
  auto seen = wrapper_transcript::fingerprints(messages);
  seen.push_back(wrapper_transcript::fingerprint(Message{Role::assistant, answer}));
  return seen;
}

TEST(WrapperTurns, AFirstRequestStartsAProcessAndStreamsItsTurn) {
  Rig rig;
  const std::vector<Block> answer{ThinkingBlock{"hm", std::nullopt}, TextBlock{"Hello there"}};
  rig.starts.prepare([&](FakeWrapperAgent& agent) { agent.script(answers(answer, {"Hello", " there"})); });
  const ModelRequest first = request({user("Hi")});
  ProviderStream stream = rig.stream(first);
  const Outcome out = drain(stream);

  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.events, (std::vector<ProviderEvent>{
                            ProviderEvent::textDelta("Hello"), ProviderEvent::textDelta(" there"),
                            ProviderEvent::block(answer[0]), ProviderEvent::block(answer[1]),
                            ProviderEvent::usage(Usage{.inputTokens = 7, .outputTokens = 3}),
                            ProviderEvent::finished("end_turn")}));
  ASSERT_EQ(rig.starts.agents().size(), 1u);
  EXPECT_EQ(rig.starts.requests()[0], first);
  EXPECT_EQ(rig.agent(0)->calls(),
            (std::vector<std::string>{"send " + wrapper_transcript::firstInput(first.messages), "turn"}));
  const SlotPtr slot = rig.idle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->seen, seenAfter(first.messages, answer));
  EXPECT_TRUE(slot->pending.empty());
  EXPECT_EQ(slot->lastUse, rig.clock.monotonic());
  EXPECT_EQ(slot->system, WrapperSessions::runDigest(first));
}

// A tool use ends with "tool_use" and leaves its id pending; the next request hands the results to the same process
// (a missing one as not run), and the one after that sends only the new user text.
TEST(WrapperTurns, ToolUsesAreAnsweredOnTheSameProcess) {
  Rig rig;
  const std::vector<Block> uses{ToolUseBlock{"t1", "Read", JSONObject{{"path", "a"}}},
                                ToolUseBlock{"t2", "Read", JSONObject{{"path", "b"}}}};
  rig.starts.prepare([&](FakeWrapperAgent& agent) {
    agent.script(answers(uses));
    agent.script(answers({TextBlock{"Read one."}}));
    agent.script(answers({TextBlock{"Bye."}}));
  });
  std::vector<Message> messages{user("Read a and b")};
  ProviderStream first = rig.stream(request(messages));
  Outcome out = drain(first);
  ASSERT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.events.back(), ProviderEvent::finished("tool_use"));
  SlotPtr slot = rig.idle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->pending, (std::vector<std::string>{"t1", "t2"}));

  messages.push_back({Role::assistant, uses});
  messages.push_back({Role::user, {ToolResultBlock{"t1", "contents of a", false}}});
  ProviderStream second = rig.stream(request(messages));
  out = drain(second);
  ASSERT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.events.back(), ProviderEvent::finished("end_turn"));
  EXPECT_EQ(rig.agent(0)->answers(), (std::vector<WrapperToolResult>{{"t1", "contents of a", false},
                                                                     {"t2", "quv did not run this tool call", true}}));

  messages.push_back({Role::assistant, {TextBlock{"Read one."}}});
  messages.push_back(user("Thanks"));
  ProviderStream third = rig.stream(request(messages));
  ASSERT_EQ(drain(third).error, std::nullopt);
  EXPECT_EQ(rig.starts.started(), 1u);
  const auto calls = rig.agent(0)->calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
            (std::vector<std::string>{"setTools", "answer t1 t2", "turn", "setTools", "send Thanks", "turn"}));
  EXPECT_EQ(rig.idle()->seen, seenAfter(messages, {TextBlock{"Bye."}}));
}

// A process that cannot serve the request's tools is killed; a spare with the right tools serves when there is one,
// else a new process, and either gets the whole conversation.
TEST(WrapperTurns, AProcessWithOtherToolsGivesWayToASpareOrANewProcess) {
  for (const bool spare : {true, false}) {
    SCOPED_TRACE(spare ? "a spare" : "a new process");
    Rig rig;
    rig.starts.prepare([](FakeWrapperAgent& agent) {
      agent.script(answers({TextBlock{"one"}}));
      agent.script(answers({TextBlock{"two"}}));
    });
    std::vector<Message> messages{user("Hi")};
    ProviderStream first = rig.stream(request(messages));
    ASSERT_EQ(drain(first).error, std::nullopt);
    rig.agent(0)->setAcceptsTools(false);

    messages.push_back({Role::assistant, {TextBlock{"one"}}});
    messages.push_back(user("Now run something"));
    const ModelRequest next = request(messages, {kRead, kBash});
    if (spare) {
      rig.pool->warm("k", next, rig.starts.start());
      ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
      ASSERT_EQ(rig.list().size(), 2u);
    }
    ProviderStream second = rig.stream(next);
    const Outcome out = drain(second);
    ASSERT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.events[0], ProviderEvent::block(TextBlock{"one"}));  // the second process's first answer
    EXPECT_EQ(rig.agent(0)->kills(), 1);
    ASSERT_EQ(rig.starts.agents().size(), 2u);
    EXPECT_EQ(rig.agent(1)->calls(),
              (std::vector<std::string>{"send " + wrapper_transcript::firstInput(messages), "turn"}));
    const SlotPtr slot = rig.idle();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->agent, rig.agent(1));
    EXPECT_FALSE(slot->spare);
    EXPECT_EQ(slot->seen, seenAfter(messages, {TextBlock{"one"}}));
  }
}

TEST(WrapperTurns, FailuresEndTheStreamWithTheWrappersText) {
  Rig rig;
  rig.starts.fail(WrapperError{"claude wrapper: start: no such file"});
  ProviderStream failed = rig.stream(request({user("Hi")}));
  Outcome out = drain(failed);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->describe(), "claude wrapper: start: no such file");
  EXPECT_FALSE(out.error->isCancellation());
  EXPECT_TRUE(out.events.empty());

  // A turn that fails drops its process.
  rig.starts.fail(std::nullopt);
  rig.starts.prepare([](FakeWrapperAgent& agent) {
    agent.script({.events = {ProviderEvent::textDelta("par")}, .outcome = std::unexpected(WrapperError{"CLI died"})});
  });
  ProviderStream broken = rig.stream(request({user("Hi")}));
  out = drain(broken);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->describe(), "CLI died");
  EXPECT_EQ(out.events, std::vector<ProviderEvent>{ProviderEvent::textDelta("par")});
  EXPECT_EQ(rig.agent(0)->kills(), 1);
  EXPECT_TRUE(rig.list().empty());

  // Sending the first input to a new process fails: dropped, and the stream ends with the send's error.
  rig.starts.prepare([](FakeWrapperAgent& agent) { agent.failSends(WrapperError{"could not write to the CLI"}); });
  ProviderStream unsent = rig.stream(request({user("Hi")}));
  out = drain(unsent);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->describe(), "could not write to the CLI");
  EXPECT_EQ(rig.agent(1)->kills(), 1);
  EXPECT_TRUE(rig.list().empty());
}

// The consumer leaves while the process is starting: the stream ends cancelled at once, and the process that comes
// up afterwards is killed, never pooled.
TEST(WrapperTurns, LeavingDuringTheStartKillsTheLateProcess) {
  Rig rig;
  rig.starts.hold();
  rig.starts.ignoreStops();
  ProviderStream stream = rig.stream(request({user("Hi")}));
  ASSERT_TRUE(rig.starts.waitForStarts(1));
  const auto error = abandon(stream);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isCancellation());
  EXPECT_TRUE(rig.starts.agents().empty());  // the start is still held

  rig.starts.release();
  ASSERT_TRUE(eventually([&] { return rig.starts.agents().size() == 1 && rig.agent(0)->kills() == 1; }));
  EXPECT_EQ(rig.agent(0)->calls(), std::vector<std::string>{"kill"});
  EXPECT_TRUE(rig.list().empty());
}

// A start that honours its stop is asked to give up when the consumer leaves.
TEST(WrapperTurns, LeavingDuringTheStartStopsIt) {
  Rig rig;
  rig.starts.hold();
  ProviderStream stream = rig.stream(request({user("Hi")}));
  ASSERT_TRUE(rig.starts.waitForStarts(1));
  ASSERT_TRUE(abandon(stream)->isCancellation());
  EXPECT_TRUE(rig.starts.waitForReturns(1));
  EXPECT_TRUE(rig.starts.agents().empty());
  EXPECT_TRUE(rig.list().empty());
}

// Sets up a conversation whose second turn stalls after one delta, and leaves it there: the pooled process, the
// messages of the stalled request and its stream, whose delta was read.
struct Stalled {
  Rig& rig;
  std::vector<Message> messages{user("Hi")};
  ProviderStream stream;

  explicit Stalled(Rig& rig) : rig(rig) {
    rig.starts.prepare([](FakeWrapperAgent& agent) {
      agent.script(answers({TextBlock{"one"}}));
      agent.script(stalls("par"));
      agent.script(answers({TextBlock{"three"}}));
    });
    ProviderStream first = rig.stream(request(messages));
    EXPECT_EQ(drain(first).error, std::nullopt);
    messages.push_back({Role::assistant, {TextBlock{"one"}}});
    messages.push_back(user("Take your time"));
    stream = rig.stream(request(messages));
    auto delta = stream.pop();
    EXPECT_TRUE(delta);
    if (delta) {
      EXPECT_EQ(*delta.value, ProviderEvent::textDelta("par"));
    }
  }
};

// The consumer leaves during the turn: the process is interrupted and stays, idle, holding the request's messages; a
// request made during the interrupt waits for it and then continues the same process.
TEST(WrapperTurns, LeavingDuringTheTurnInterruptsAndKeepsTheProcess) {
  Rig rig(10s);  // the interrupt is held by the test meanwhile
  Stalled stalled(rig);
  const auto agent = rig.agent(0);
  agent->setInterrupts(FakeWrapperAgent::Interrupts::hang);
  ASSERT_TRUE(abandon(stalled.stream)->isCancellation());
  ASSERT_TRUE(eventually([&] { return !agent->calls().empty() && agent->calls().back() == "interrupt"; }));
  {
    std::lock_guard guard(rig.pool->lock);
    const auto& list = rig.pool->listLocked();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]->busy);
    EXPECT_NE(list[0]->stopping, nullptr);
    EXPECT_EQ(list[0]->seen, wrapper_transcript::fingerprints(stalled.messages));
  }

  std::vector<Message> messages = stalled.messages;
  messages.push_back(user("Go on"));
  ProviderStream next = rig.stream(request(messages));
  const std::size_t calls = agent->calls().size();
  sleepFor(50ms, {});  // it waits for the interrupt: nothing reaches the agent meanwhile
  EXPECT_EQ(agent->calls().size(), calls);

  agent->setInterrupts(FakeWrapperAgent::Interrupts::succeed);
  agent->releaseInterrupt();
  const Outcome out = drain(next);
  ASSERT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.events[0], ProviderEvent::block(TextBlock{"three"}));
  EXPECT_EQ(rig.starts.started(), 1u);
  EXPECT_EQ(agent->kills(), 0);
  const auto all = agent->calls();
  EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
            (std::vector<std::string>{"setTools", "send Go on", "turn"}));
  const SlotPtr slot = rig.idle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->stopping, nullptr);
  EXPECT_EQ(slot->seen, seenAfter(messages, {TextBlock{"three"}}));
}

TEST(WrapperTurns, AnInterruptAnsweredInTimeLeavesTheProcessIdle) {
  Rig rig;
  Stalled stalled(rig);
  ASSERT_TRUE(abandon(stalled.stream)->isCancellation());
  const SlotPtr slot = rig.idle();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->seen, wrapper_transcript::fingerprints(stalled.messages));
  EXPECT_TRUE(slot->pending.empty());
  EXPECT_EQ(slot->stopping, nullptr);
  EXPECT_EQ(rig.agent(0)->kills(), 0);
}

// An interrupt that fails, or is not answered within the pool's wait, ends the process.
TEST(WrapperTurns, AFailedOrSlowInterruptDropsTheProcess) {
  for (const auto how : {FakeWrapperAgent::Interrupts::fail, FakeWrapperAgent::Interrupts::hang}) {
    Rig rig;
    Stalled stalled(rig);
    rig.agent(0)->setInterrupts(how);
    ASSERT_TRUE(abandon(stalled.stream)->isCancellation());
    EXPECT_TRUE(eventually([&] { return rig.agent(0)->kills() == 1 && rig.list().empty(); }))
        << static_cast<int>(how);
  }
}

// A first input stuck in a full pipe never holds a consumer that leaves: the stream ends while the write is still
// blocked, and the process is dropped.
TEST(WrapperTurns, LeavingDuringABlockedWriteEndsTheStreamAtOnce) {
  Rig rig;
  rig.starts.prepare([](FakeWrapperAgent& agent) { agent.holdSends(); });
  ProviderStream stream = rig.stream(request({user("Hi")}));
  ASSERT_TRUE(eventually([&] { return rig.starts.agents().size() == 1 && !rig.agent(0)->calls().empty(); }));
  const auto error = abandon(stream);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isCancellation());
  // The send has not returned: no turn ran.
  EXPECT_EQ(rig.agent(0)->calls(), (std::vector<std::string>{"send " + wrapper_transcript::firstInput({user("Hi")}), "kill"}));
  EXPECT_EQ(rig.agent(0)->kills(), 1);
  EXPECT_TRUE(rig.list().empty());
  rig.agent(0)->releaseSends();
}

// The pool is shut down after a request began and before its process was admitted.
TEST(WrapperTurns, AShutdownBeforeAdmissionEndsTheRequest) {
  for (const bool spare : {false, true}) {
    SCOPED_TRACE(spare ? "a spare" : "a new process");
    Rig rig;
    const ModelRequest r = request({user("Hi")});
    rig.starts.hold();
    if (spare) rig.pool->warm("k", r, rig.starts.start());  // the request waits for this warm-up
    ProviderStream stream = rig.stream(r);
    ASSERT_TRUE(rig.starts.waitForStarts(1));
    rig.pool->shutdown();
    rig.starts.release();
    const Outcome out = drain(stream);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->describe(), "wrapped CLI: the app is exiting");
    EXPECT_TRUE(out.events.empty());
    ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
    for (const auto& agent : rig.starts.agents()) EXPECT_EQ(agent->kills(), 1);
    EXPECT_TRUE(rig.list().empty());
  }
}

}  // namespace
}  // namespace quv
