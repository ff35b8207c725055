#include "engine/agentcli/bridge_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

namespace quv {
namespace {

using Answer = std::optional<MCPBridge::ToolAnswer>;

Answer text(std::string t, bool isError = false) { return MCPBridge::ToolAnswer{std::move(t), isError}; }

// Two "Read" calls with different arguments, their two announced uses and one answer for both, in every
// order in which the answer follows the uses (the workbench answers the uses a step returned): each call ends
// with the result of the use whose input equals its arguments, however early the calls came.
TEST(BridgeCalls, EveryOrderOfCallsUsesAndAnswerMatchesExactTwins) {
  const JSONValue inputA = JSONObject{{"path", "a.txt"}};
  const JSONValue inputB = JSONObject{{"path", "b.txt"}, {"limit", 10}};
  enum Step { callA, callB, useA, useB, answer };
  std::array<Step, 5> order{callA, callB, useA, useB, answer};
  int orders = 0;
  do {
    const auto at = [&](Step step) { return std::find(order.begin(), order.end(), step) - order.begin(); };
    if (at(answer) < at(useA) || at(answer) < at(useB)) continue;
    BridgeCalls calls;
    std::shared_ptr<BridgeCalls::Wait> a, b;
    for (Step step : order) {
      switch (step) {
        case callA:
          a = calls.call("Read", inputA);
          break;
        case callB:
          b = calls.call("Read", JSONObject{{"limit", 10.0}, {"path", "b.txt"}});
          break;
        case useA:
          calls.announce("toolu_a", "Read", inputA);
          break;
        case useB:
          calls.announce("toolu_b", "Read", inputB);
          break;
        case answer:
          calls.answer({{"toolu_b", {"bee", false}}, {"toolu_a", {"ay", true}}});
          break;
      }
    }
    ++orders;
    ASSERT_TRUE(a->ended() && b->ended());
    EXPECT_EQ(a->outcome(), text("ay", true));
    EXPECT_EQ(b->outcome(), text("bee"));
    EXPECT_EQ(calls.held(), 0u);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 40);
}

TEST(BridgeCalls, ACallWithoutAnExactTwinTakesTheFirstFreeUseOfItsName) {
  BridgeCalls calls;
  calls.announce("t1", "Bash", JSONObject{{"command", "ls"}});
  calls.announce("t2", "Bash", JSONObject{{"command", "pwd"}});
  calls.announce("t3", "Read", JSONObject{});
  auto loose = calls.call("Bash", JSONObject{{"command", "ls -la"}});
  calls.answer({{"t2", {"second", false}}});
  EXPECT_FALSE(loose->ended());  // it holds t1, the first free "Bash" use
  // An exact twin of t1 arriving later takes t1 over; the loose call moves on to t2 and gets its result.
  auto exact = calls.call("Bash", JSONObject{{"command", "ls"}});
  EXPECT_EQ(loose->outcome(), text("second"));
  EXPECT_FALSE(exact->ended());
  calls.answer({{"t1", {"first", false}}});
  EXPECT_EQ(exact->outcome(), text("first"));
  // A call of another name never takes these uses.
  auto other = calls.call("Write", JSONObject{});
  calls.answer({{"t3", {"read", false}}});
  EXPECT_FALSE(other->ended());
  EXPECT_EQ(calls.held(), 1u);
}

TEST(BridgeCalls, AnAnswerBeforeTheCallWaitsForIt) {
  BridgeCalls calls;
  calls.announce("t1", "Bash", JSONObject{{"command", "ls"}});
  calls.answer({{"t1", {"early", false}}, {"t9", {"never asked", false}}});
  calls.answer({{"t1", {"replaced", false}}});
  auto call = calls.call("Bash", JSONObject{{"command", "ls"}});
  EXPECT_EQ(call->outcome(), text("replaced"));
  // The use went with its result: a second call of the same kind waits.
  auto again = calls.call("Bash", JSONObject{{"command", "ls"}});
  EXPECT_FALSE(again->ended());
}

TEST(BridgeCalls, DropAndClose) {
  BridgeCalls calls;
  auto held = calls.call("Bash", JSONObject{});
  calls.announce("t1", "Read", JSONObject{});
  calls.answer({{"t2", {"kept?", false}}});
  calls.drop({"interrupted by the user", true});
  EXPECT_EQ(held->outcome(), text("interrupted by the user", true));
  // Uses and results went with the drop.
  auto read = calls.call("Read", JSONObject{});
  calls.announce("t2", "Read", JSONObject{});
  EXPECT_FALSE(read->ended());

  // A blocked waiter wakes on close without a result; later calls are refused.
  std::thread waiter([&] { EXPECT_EQ(read->wait(), std::nullopt); });
  calls.close();
  waiter.join();
  EXPECT_TRUE(read->ended());
  EXPECT_EQ(calls.call("Read", JSONObject{}), nullptr);
  EXPECT_EQ(calls.held(), 0u);
}

}  // namespace
}  // namespace quv
