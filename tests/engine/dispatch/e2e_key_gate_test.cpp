// The key gate in front of the dispatch filters: sends with content refused until the device key is loaded,
// one load per owner, stale loads dropped; and the refusal as the agent sees it through a real connection.
#include "engine/dispatch/e2e_key_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "e2e_exchange.h"
#include "engine/mcp/mcp_tool.h"
#include "engine/mcp/scripted_mcp_server.h"

namespace quv {
namespace {

using test::parsed;
using test::refusal;
using Gate = KeyGate<std::string>;

// The words in parentheses are the gate's current reason, here that of a gate with no finished
// load. After a failed load the error text stands in that place and the rest stays the same.
const std::string notReady =
    "dispatch: not sent — this device has no e2e key (the e2e key is not ready yet); session messages are always "
    "encrypted, so nothing was sent";

// A load the test releases, with the value or failure it then gives.
class HeldLoad {
 public:
  // The returned closure holds a bare `this`, so the HeldLoad must outlive the thread that runs
  // the load. The result is copied into the closure.
  Gate::Load load(std::expected<std::string, std::string> result) {
    return [this, result] {
      std::unique_lock guard(lock_);
      ++started_;
      changed_.notify_all();
      // Waiting gives up lock_, so release() and started() can get in while the load is held.
      // released_ stays true, so a load run after release() goes straight through.
      changed_.wait(guard, [&] { return released_; });
      return result;
    };
  }
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    // One condition variable serves two predicates, started_ and released_, so all waiters are
    // woken; waking one could pick a thread that waits for the other.
    changed_.notify_all();
  }
  void waitStarted() {
    std::unique_lock guard(lock_);
    // Makes sure the load is really in flight before the test goes on. Without this a test could
    // release or replace a load that had not begun, and would prove nothing about late results.
    changed_.wait(guard, [&] { return started_ > 0; });
  }
  int started() {
    std::lock_guard guard(lock_);
    return started_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  bool released_ = false;
};

// A `done` the test can wait for.
struct DoneSignal {
  // Held by shared_ptr because the callback copies the pointers and may run on the loading thread
  // after this object is gone.
  std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
  // Initialised from `promise`, so it must be declared after it. get_future() may be called once
  // per promise, hence the one shared future.
  std::shared_future<void> future = promise->get_future().share();
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  Gate::Done done() const {
    return [promise = promise, calls = calls] {
      // A second set_value() would throw, so only the first call fulfils the promise; later ones
      // are just counted in `calls`.
      if (calls->fetch_add(1) == 0) promise->set_value();
    };
  }
  // The limit turns a `done` that never comes into a failure instead of a hang. ASSERT_EQ leaves
  // wait() alone, so the calling test carries on after it.
  void wait() const { ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready); }
};

// The forward operation of a server that answers every call with "<tool> answered" and records it.
struct Recorded {
  std::vector<std::string> tools;
  // Captures `this`, so the Recorded must outlive the calls made through it. An empty `tools`
  // afterwards shows that a call was stopped before the server.
  MCPCallFilter::Forward forward() {
    return [this](const std::string& tool, const JSONValue&) -> MCPCallFilter::Result {
      tools.push_back(tool);
      return MCPToolAnswer{tool + " answered", false};
    };
  }
};

MCPCallFilter::Result run(const MCPCallFilter::RunHook& hook, Recorded& server, const std::string& tool,
                          const JSONValue& arguments) {
  return hook(tool, arguments, server.forward(), MCPCallScope{});
}

// While the gate is not ready, or after its load failed: what is refused and what passes.
void expectGuarding(const MCPCallFilter::RunHook& hook, const std::string& refusalText) {
  Recorded server;
  // Content is judged by the presence of a member, not its value: a null body and an empty list of
  // links are refused just like real text.
  for (const char* arguments : {R"({"to":{"kind":"user"},"title":"t","body":"b"})", R"({"body":null})",
                                R"({"links":[]})"}) {
    EXPECT_EQ(refusal(run(hook, server, "dispatch_send", parsed(arguments))), refusalText) << arguments;
  }
  EXPECT_TRUE(server.tools.empty());
  struct Passing {
    const char* tool;
    const char* arguments;
  };
  // What passes: a send without content members, arguments that are an array and so have no
  // members, other tools even with a title, and a tool name that differs in case.
  for (const Passing& p : std::vector<Passing>{{"dispatch_send", R"({"to":{"kind":"user"}})"},
                                               {"dispatch_send", R"(["title"])"},
                                               {"dispatch_inbox", "{}"},
                                               {"dispatch_read", R"({"title":"x"})"},
                                               {"Dispatch_send", R"({"title":"t","body":"b"})"}}) {
    auto answer = run(hook, server, p.tool, parsed(p.arguments));
    EXPECT_EQ(answer.value(), (MCPToolAnswer{std::string(p.tool) + " answered", false})) << p.tool;
  }
}

MCPCallFilter::RunHook openNever() {
  // The temporary gate is destroyed when this statement ends, so the returned hook has to work on
  // state that it keeps alive itself.
  return Gate().filter([](const std::string&) -> MCPCallFilter::RunHook {
    ADD_FAILURE() << "opened while not ready";
    return {};
  });
}

TEST(KeyGate, GuardsSendsUntilTheKeyIsThere) {
  Gate gate;
  EXPECT_TRUE(std::holds_alternative<Gate::NotReady>(gate.state()));
  EXPECT_FALSE(gate.value());
  EXPECT_FALSE(gate.isSettled());
  expectGuarding(gate.filter([](const std::string&) -> MCPCallFilter::RunHook { return {}; }), notReady);
  expectGuarding(openNever(), notReady);
  // The refusal hook made from a reason refuses the same way.
  expectGuarding(dispatch_e2e::refuseSend("the e2e key is not ready yet"), notReady);
}

TEST(KeyGate, OnceReadyEveryCallGoesThroughTheOpenedHook) {
  Gate gate;
  std::atomic<int> opened = 0;
  // The hook is made before the load starts and must still pick up the key later, so the state is
  // looked up at each call and not when filter() runs.
  const auto hook = gate.filter([&](const std::string& value) -> MCPCallFilter::RunHook {
    ++opened;
    return [value](const std::string& tool, const JSONValue&, const MCPCallFilter::Forward&,
                   const MCPCallScope&) -> MCPCallFilter::Result { return MCPToolAnswer{value + ":" + tool, false}; };
  });
  DoneSignal done;
  EXPECT_TRUE(gate.start("dev-1", [] { return std::expected<std::string, std::string>("K"); }, done.done()));
  done.wait();
  // The value is in place by the time `done` runs, so no further wait is needed.
  EXPECT_EQ(gate.value(), "K");
  EXPECT_TRUE(gate.isSettled());
  Recorded server;
  for (const char* tool : {"dispatch_send", "dispatch_inbox", "anything"}) {
    EXPECT_EQ(run(hook, server, tool, parsed(R"({"title":"t"})")).value(), (MCPToolAnswer{std::string("K:") + tool, false}));
  }
  // Three calls open three hooks: the opener runs again for each call, and nothing is kept from
  // the one before.
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(server.tools.empty());
}

TEST(KeyGate, AFailedLoadIsKeptAndNamed) {
  Gate gate;
  std::atomic<int> loads = 0;
  DoneSignal done;
  const auto failing = [&] {
    ++loads;
    return std::expected<std::string, std::string>(std::unexpected("e2e: the stored key is not an quv-e2e-1 key"));
  };
  EXPECT_TRUE(gate.start("dev-1", failing, done.done()));
  done.wait();
  // Settled means that the load has ended, well or badly; value() tells the two apart.
  EXPECT_TRUE(gate.isSettled());
  EXPECT_FALSE(gate.value());
  EXPECT_FALSE(gate.start("dev-1", failing));  // not tried again for the same owner
  EXPECT_EQ(loads, 1);
  expectGuarding(gate.filter([](const std::string&) -> MCPCallFilter::RunHook { return {}; }),
                 "dispatch: not sent — this device has no e2e key (e2e: the stored key is not an quv-e2e-1 key); "
                 "session messages are always encrypted, so nothing was sent");
}

TEST(KeyGate, OnlyTheLatestLoadSetsTheState) {
  Gate gate;
  HeldLoad first, second, third;
  DoneSignal doneA, doneB, doneA2;
  EXPECT_TRUE(gate.start("A", first.load("key A"), doneA.done()));
  EXPECT_FALSE(gate.start("A", first.load("again")));  // already started for A, still running
  first.waitStarted();
  EXPECT_TRUE(gate.start("B", second.load("key B"), doneB.done()));
  second.waitStarted();

  first.release();  // A's result is stale
  // A `done` that must not come can only be waited for over a limited time. The count checked
  // further down covers the rest of the run up to there.
  EXPECT_EQ(doneA.future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(gate.isSettled());
  second.release();
  doneB.wait();
  EXPECT_EQ(gate.value(), "key B");
  EXPECT_EQ(*doneA.calls, 0);
  // The second start for A was turned down without running its load, or this would be 2.
  EXPECT_EQ(first.started(), 1);

  // A again after B loads anew.
  EXPECT_TRUE(gate.start("A", third.load("key A2"), doneA2.done()));
  // Starting for another owner takes the gate out of its settled state, although B's key had
  // already arrived.
  EXPECT_FALSE(gate.isSettled());
  third.release();
  doneA2.wait();
  EXPECT_EQ(gate.value(), "key A2");
}

TEST(KeyGate, ALoadMayOutliveItsGate) {
  HeldLoad held;
  DoneSignal done;
  {
    Gate gate;
    gate.start("A", held.load("K"), done.done());
    // The block now ends with the load still held. The gate's destructor must not wait for it,
    // because release() comes after the block and the test would hang.
    held.waitStarted();
  }
  held.release();
  done.wait();  // the load finished on state it shares, after the gate was gone
}

TEST(KeyGate, ManyCallsWhileTheKeyArrives) {
  Gate gate;
  const auto hook = gate.filter([](const std::string&) -> MCPCallFilter::RunHook {
    return [](const std::string&, const JSONValue&, const MCPCallFilter::Forward&,
              const MCPCallScope&) -> MCPCallFilter::Result { return MCPToolAnswer{"sealed", false}; };
  });
  HeldLoad held;
  DoneSignal done;
  gate.start("A", held.load("K"), done.done());
  std::vector<std::thread> callers;
  std::atomic<int> refused = 0, sealed = 0;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 50; ++j) {
        // An empty forward operation is enough, as neither the refusal nor the `sealed` hook calls
        // it.
        auto answer = hook("dispatch_send", parsed(R"({"title":"t"})"), {}, MCPCallScope{});
        (answer ? sealed : refused)++;
        if (answer) {
          EXPECT_EQ(answer->text, "sealed");
        }
      }
    });
  }
  held.release();
  for (auto& caller : callers) caller.join();
  done.wait();
  // How the 8 * 50 = 400 calls divide depends on timing, so only the sum is fixed. After `done`
  // there is no such freedom, and the next call must be sealed.
  EXPECT_EQ(refused + sealed, 400);
  EXPECT_EQ(hook("dispatch_send", parsed(R"({"title":"t"})"), {}, MCPCallScope{}).value().text, "sealed");
}

TEST(KeyGate, TheAgentSeesTheRefusalAndTheServerNothing) {
  std::vector<std::string> called;
  std::mutex lock;
  auto transport = std::make_shared<test::ScriptedMCPTransport>(test::mcpServer(
      {test::toolNamed("dispatch_send"), test::toolNamed("dispatch_inbox")},
      [&](const std::string& tool, const JSONValue&) -> std::expected<JSONValue, MCPFailure> {
        std::lock_guard guard(lock);
        called.push_back(tool);
        return test::textResult("{\"messages\":[]}");
      }));
  auto filter = std::make_shared<MCPCallFilter>();
  auto connection = std::make_shared<MCPConnection>("dispatch", transport, filter);
  ASSERT_TRUE(connection->connect("quv", "1"));

  auto gate = std::make_shared<KeyGate<std::shared_ptr<const DispatchE2EKeys>>>();
  // Set after connect(), so the connection has to consult the shared filter at the time of a call.
  // The gate is never started and stays not ready throughout.
  filter->set(gate->filter(&DispatchE2EKeys::hook));
  MCPTool send("dispatch", {"dispatch_send", "Sends.", parsed(R"({"type":"object"})")}, connection, std::nullopt, true);
  const ToolOutput out = send.run(parsed(R"({"to":{"kind":"user"},"title":"secret title","body":"b"})"), ToolContext{}, {});
  // The refusal reaches the agent as a tool error, with the `mcp: ` prefix added on the way.
  EXPECT_EQ(out, ToolOutput::error("mcp: " + notReady));
  // Other calls still reach the server.
  MCPTool inbox("dispatch", {"dispatch_inbox", "Reads.", parsed(R"({"type":"object"})")}, connection, std::nullopt, true);
  EXPECT_EQ(inbox.run(JSONObject{}, ToolContext{}, {}).content, "{\"messages\":[]}");
  EXPECT_EQ(called, std::vector<std::string>{"dispatch_inbox"});
  // Looks at everything the transport sent, not just tool calls, so the title cannot have left by
  // another message.
  for (const JSONValue& message : transport->sent()) {
    EXPECT_EQ(message.jsonString().find("secret title"), std::string::npos);
  }
}

}  // namespace
}  // namespace quv
