// One stretch of a Copilot CLI reply read from its session events: deltas, summed usage, the blocks of its
// assistant messages and where the stretch ends.
#include "engine/agentcli/copilot_turn.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

// Every test feeds JSON session events to a CopilotTurn, directly or through Read, and checks what
// comes back by several routes: deltas through the callback, usage and blocks as fields on the
// turn, and a result that is either an error or a flag saying whether the stretch is over. Usage
// and blocks build up inside the turn, so table cases that must not affect each other get a fresh
// one. The event text has to be valid JSON, because the parse result is dereferenced unchecked.
JSONValue event(std::string_view text) { return *JSONValue::parse(text); }

// Keeps the callback's events and the per-event flags in arrival order, next to the turn that
// produced them.
struct Read {
  std::vector<ProviderEvent> emitted;
  std::vector<bool> done;
  CopilotTurn turn;

  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, so
  // the calling test carries on with a shorter done list.
  void feed(const std::vector<std::string>& events) {
    for (const auto& each : events) {
      auto answer = turn.on(event(each), [this](ProviderEvent e) { emitted.push_back(std::move(e)); });
      ASSERT_TRUE(answer) << answer.error().description;
      done.push_back(*answer);
    }
  }
};

TEST(CopilotTurn, DeltasAndUsageStreamAndSum) {
  Read read;
  // Input tokens come to 10 + 5 = 15 and output tokens to 2. The fraction 1.5, the string "3", the
  // array data and the 100 from sub-1 add nothing. An empty agentId counts as the main agent, so
  // "lo" is emitted while "sub" is not.
  read.feed({
      R"({"type":"assistant.message_delta","data":{"deltaContent":"Hel"}})",
      R"({"type":"assistant.message_delta","data":{"deltaContent":""}})",
      R"({"type":"assistant.message_delta","agentId":"sub-1","data":{"deltaContent":"sub"}})",
      R"({"type":"assistant.reasoning_delta","data":{"deltaContent":"hmm"}})",
      R"({"type":"assistant.message_delta","agentId":"","data":{"deltaContent":"lo"}})",
      R"({"type":"assistant.usage","data":{"inputTokens":10,"outputTokens":2}})",
      R"({"type":"assistant.usage","data":{"inputTokens":5}})",
      R"({"type":"assistant.usage","data":{"inputTokens":1.5,"outputTokens":"3"}})",
      R"({"type":"assistant.usage","data":[1]})",
      R"({"type":"assistant.usage","agentId":"sub-1","data":{"inputTokens":100}})",
      R"({"type":"tool.execution_start","data":{}})",
      R"({"data":{}})",
      R"("text")",
      R"({"type":"session.idle","agentId":"sub-1"})",
      R"({"type":"session.idle"})",
  });
  EXPECT_EQ(read.emitted, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Hel"), ProviderEvent::thinkingDelta("hmm"),
                                                      ProviderEvent::textDelta("lo")}));
  EXPECT_EQ(read.turn.usage.inputTokens, 15);
  EXPECT_EQ(read.turn.usage.outputTokens, 2);
  // Deltas are only streamed and never become blocks; those come from assistant.message events.
  EXPECT_EQ(read.turn.blocks, std::vector<Block>{});
  // Only the last of the fifteen events ends the stretch; the idle event just before it belongs to
  // sub-1 and must give false.
  std::vector<bool> done(read.done.size(), false);
  done.back() = true;
  EXPECT_EQ(read.done, done);
}

TEST(CopilotTurn, AssistantMessagesGiveBlocksAndToolRequestsEndTheStretch) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<Block> blocks;
    bool done;
  };
  // A tool request ends the stretch unless more chunks are due: index 0 of 2 goes on, while index
  // 1 of 2, or an index with no count, ends it. Arguments that arrive as a string, as for c2, give
  // an empty input object, and a non-object element such as 7 still gives a tool block with empty
  // id and name.
  const std::vector<Case> cases{
      {"all three kinds in order",
       R"({"reasoningText":"think","content":"text","toolRequests":[{"toolCallId":"c1","name":"Bash",)"
       R"("arguments":{"command":"ls"}},{"toolCallId":"c2","name":"Read","arguments":"{\"p\":1}"}]})",
       {ThinkingBlock{"think", std::nullopt}, TextBlock{"text"}, ToolUseBlock{"c1", "Bash", JSONObject{{"command", "ls"}}},
        ToolUseBlock{"c2", "Read", JSONObject{}}},
       true},
      {"text alone goes on", R"({"content":"text","toolRequests":[]})", {TextBlock{"text"}}, false},
      {"an element that is no object", R"({"toolRequests":[7]})", {ToolUseBlock{"", "", JSONObject{}}}, true},
      {"more chunks follow", R"({"toolRequests":[{"toolCallId":"c"}],"chunkIndex":0,"chunkCount":2})",
       {ToolUseBlock{"c", "", JSONObject{}}}, false},
      {"the last chunk", R"({"toolRequests":[{"toolCallId":"c"}],"chunkIndex":1,"chunkCount":2})",
       {ToolUseBlock{"c", "", JSONObject{}}}, true},
      {"an index without a count", R"({"toolRequests":[{"toolCallId":"c"}],"chunkIndex":0})",
       {ToolUseBlock{"c", "", JSONObject{}}}, true},
      {"empty data", R"({})", {}, false},
      {"data not an object", R"([{"content":"x"}])", {}, false},
  };
  for (const auto& c : cases) {
    // Blocks accumulate over a turn's messages, so reusing one turn would carry the previous
    // case's blocks into this one.
    CopilotTurn turn;
    auto done = turn.on(event(R"({"type":"assistant.message","data":)" + c.data + "}"), {});
    ASSERT_TRUE(done) << c.name;
    EXPECT_EQ(*done, c.done) << c.name;
    EXPECT_EQ(turn.blocks, c.blocks) << c.name;
  }

  // Blocks of several messages come back together at the idle event.
  Read read;
  read.feed({R"({"type":"assistant.message","data":{"content":"one"}})",
             R"({"type":"assistant.message","agentId":"sub","data":{"content":"sub"}})",
             R"({"type":"assistant.message","data":{"content":"two"}})", R"({"type":"session.idle","data":{}})"});
  // The sub-agent's message leaves no block, and text without tool requests keeps the flag false
  // until idle.
  EXPECT_EQ(read.turn.blocks, (std::vector<Block>{TextBlock{"one"}, TextBlock{"two"}}));
  EXPECT_EQ(read.done, (std::vector<bool>{false, false, false, true}));
}

TEST(CopilotTurn, SessionErrorsFailTheStretch) {
  // A missing or non-string message still fails the stretch, leaving just the prefix as the
  // description.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"type":"session.error","data":{"message":"session.send: m"}})", "copilot wrapper: session.send: m"},
      {R"({"type":"session.error","data":{"message":3}})", "copilot wrapper: "},
      {R"({"type":"session.error"})", "copilot wrapper: "},
  };
  for (const auto& [text, expected] : cases) {
    CopilotTurn turn;
    auto done = turn.on(event(text), {});
    // Must stop the test here, since the next line reads an error that exists only on failure.
    ASSERT_FALSE(done) << text;
    EXPECT_EQ(done.error().description, expected);
  }
}

}  // namespace
}  // namespace quv
