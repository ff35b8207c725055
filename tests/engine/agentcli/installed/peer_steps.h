// What the tests of the installed wrapped CLIs' sessions share: the tool they offer and a cut turn.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/foundation/model_request.h"
#include "engine/json/json_value.h"

namespace quv::test {

// The one tool of the sessions: "Bash" with a required string "command".
inline ToolSpec bashTool() {
  return ToolSpec{"Bash", "Runs a shell command.",
                  JSONObject{{"type", "object"},
                             {"properties", JSONObject{{"command", JSONObject{{"type", "string"}}}}},
                             {"required", JSONArray{"command"}}}};
}

// A turn cut by its stop while the model stalls: the cut turn ends with the cancellation error, the interrupt after
// it comes back at once, and the next input is answered with `answer`.
inline void cutInterruptAndGoOn(WrapperAgent& session, const std::string& answer) {
  using namespace std::chrono_literals;
  std::stop_source stop;
  auto reading = std::async(std::launch::async, [&] { return session.turn({}, stop.get_token()); });
  stop.request_stop();
  auto cut = reading.get();
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().isCancellation());
  const auto asked = std::chrono::steady_clock::now();
  auto interrupted = session.interrupt({});
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(interrupted) << interrupted.error().description;
  EXPECT_LT(took, 2s);

  ASSERT_TRUE(session.sendText("again"));
  auto next = session.turn({}, {});
  ASSERT_TRUE(next) << next.error().description;
  EXPECT_EQ(next->blocks, (std::vector<Block>{TextBlock{answer}}));
}

}  // namespace quv::test
