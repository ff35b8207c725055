// One step of a Codex turn read from the CLI's notifications: deltas, blocks in order, usage, tool calls, failures.
#include "engine/agentcli/codex_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// What one feed saw. At most one of `call` and `failure` is set, because feeding stops at the
// first of them. Both are empty when the lines ran out, which is also how a completed turn ends.
struct Fed {
  std::vector<ProviderEvent> emitted;
  std::optional<CodexToolCall> call;
  std::optional<WrapperError> failure;
};

// Feeds the lines to the step until one ends it (a tool call, a failure); lines that are no JSON are passed over.
Fed feed(CodexTurn& step, const std::vector<std::string>& lines) {
  Fed fed;
  json::DOMParser parser;
  for (const auto& line : lines) {
    auto parsed = parser.parse(line);
    if (!parsed) continue;
    // The outcome has three forms: an error is a failure, a filled optional is a tool call, and an
    // empty optional means that the step wants more lines.
    auto outcome = step.on(*parsed, [&](ProviderEvent event) { fed.emitted.push_back(std::move(event)); });
    if (!outcome) {
      fed.failure = outcome.error();
      break;
    }
    if (*outcome) {
      fed.call = **outcome;
      break;
    }
  }
  return fed;
}

// The text is pasted into the JSON without escaping, so it must hold no quotes or backslashes; the
// line would no longer parse and feed() would pass over it.
std::string delta(std::string_view method, std::string_view text) {
  return R"({"method":")" + std::string(method) + R"(","params":{"delta":")" + std::string(text) + R"("}})";
}
std::string answer(std::string_view text) { return delta("item/agentMessage/delta", text); }
// The `total` of 999 is a decoy: the step has to take its counts from `last`, and a sum that
// included the total would show at once.
std::string usage(int input, int output) {
  return R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"total":{"inputTokens":999},"last":)"
         R"({"inputTokens":)" +
         std::to_string(input) + R"(,"outputTokens":)" + std::to_string(output) + "}}}}";
}
const std::string kCompleted = R"({"method":"turn/completed","params":{"turn":{"id":"t","status":"completed"}}})";

// Text and reasoning arrive interleaved. The events keep the order of arrival, while the blocks
// join the pieces by kind: "Hel" and "lo" become "Hello", "think" and "ing" become "thinking", and
// the reasoning block comes first. The empty delta leaves no event.
TEST(CodexTurn, StreamsDeltasAndClosesThemIntoBlocksReasoningFirst) {
  CodexTurn step;
  auto fed = feed(step, {answer("Hel"), answer(""), delta("item/reasoning/textDelta", "think"), answer("lo"),
                         delta("item/reasoning/summaryTextDelta", "ing"), "not json", R"({"method":"other"})",
                         R"({"no":"method"})", kCompleted});
  ASSERT_FALSE(fed.failure);
  EXPECT_EQ(fed.emitted, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Hel"),
                                                     ProviderEvent::thinkingDelta("think"),
                                                     ProviderEvent::textDelta("lo"),
                                                     ProviderEvent::thinkingDelta("ing")}));
  EXPECT_TRUE(step.done);
  EXPECT_EQ(step.blocks, (std::vector<Block>{ThinkingBlock{"thinking", std::nullopt}, TextBlock{"Hello"}}));
  EXPECT_EQ(step.usage, Usage{});
}

// The updates add up: 100 + 150 = 250 input and 20 + 30 = 50 output. A fractional count, a count
// given as a string and a `last` that is no object add nothing and don't fail the step.
TEST(CodexTurn, AddsTheLastCountsOfEveryUsageUpdate) {
  CodexTurn step;
  feed(step, {usage(100, 20), usage(150, 30),
              R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"last":{"inputTokens":1.5,"outputTokens":"9"}}}})",
              R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"last":7}}})", kCompleted});
  EXPECT_EQ(step.usage.inputTokens, 250);
  EXPECT_EQ(step.usage.outputTokens, 50);
}

TEST(CodexTurn, ToolCallsEndTheStepAfterTheTextSoFar) {
  const codex_cli::NameMap names{{"web_fetch", "web.fetch"}};
  struct Case {
    std::string line;
    std::optional<CodexToolCall> call;
    std::vector<Block> blocks;  // after the text "so far"
  };
  const Case cases[] = {
      {R"({"id":0,"method":"item/tool/call","params":{"callId":"c1","tool":"web_fetch","arguments":{"url":"u"}}})",
       CodexToolCall{"c1", 0.0},
       {TextBlock{"so far"}, ToolUseBlock{"c1", "web.fetch", JSONObject{{"url", "u"}}}}},
      {R"({"id":"r-2","method":"item/tool/call","params":{"callId":"c2","tool":"Bash","arguments":"ls"}})",
       CodexToolCall{"c2", "r-2"},
       {TextBlock{"so far"}, ToolUseBlock{"c2", "Bash", JSONObject{}}}},
      // Not a call the step can answer: ignored.
      {R"({"id":null,"method":"item/tool/call","params":{"callId":"c3","tool":"Bash"}})", std::nullopt, {}},
      {R"({"method":"item/tool/call","params":{"callId":"c3","tool":"Bash"}})", std::nullopt, {}},
      {R"({"id":4,"method":"item/tool/call","params":{"tool":"Bash"}})", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    CodexTurn step;
    // The step gets the address of the map, which is declared outside the loop and so outlives
    // each step.
    step.names = &names;
    auto fed = feed(step, {answer("so far"), c.line});
    // The request id keeps its JSON type, the number 0 or the string "r-2". An id of 0 is a valid
    // one, unlike null or a missing id.
    EXPECT_EQ(fed.call, c.call) << c.line;
    // The mapped name "web_fetch" becomes "web.fetch", "Bash" isn't in the map and stays, and
    // arguments that are no object ("ls") become an empty object. For an ignored line the blocks
    // stay empty although text was fed: the open text is closed into a block by a call or by the
    // completion.
    EXPECT_EQ(step.blocks, c.blocks) << c.line;
    EXPECT_FALSE(step.done);
  }
}

// A retry is passed over just for the boolean true; the string "true" counts as a failure. An
// `error` notification without a usable message leaves the text after the prefix empty, whereas a
// failed turn falls back to "the turn failed".
TEST(CodexTurn, FailuresAndRetries) {
  struct Case {
    std::string line;
    std::optional<std::string> failure;  // nothing: the line is passed over
  };
  const Case cases[] = {
      {R"({"method":"error","params":{"willRetry":true,"error":{"message":"cut"}}})", std::nullopt},
      {R"({"method":"error","params":{"willRetry":false,"error":{"message":"cut"}}})", "codex wrapper: cut"},
      {R"({"method":"error","params":{"willRetry":"true","error":{"message":"cut"}}})", "codex wrapper: cut"},
      {R"({"method":"error","params":{"error":{"message":7}}})", "codex wrapper: "},
      {R"({"method":"error"})", "codex wrapper: "},
      {R"({"method":"turn/completed","params":{"turn":{"status":"failed","error":{"message":"bad"}}}})",
       "codex wrapper: bad"},
      {R"({"method":"turn/completed","params":{"turn":{"status":"failed","error":{"message":""}}}})",
       "codex wrapper: the turn failed"},
      {R"({"method":"turn/completed","params":{"turn":{"status":"failed"}}})", "codex wrapper: the turn failed"},
  };
  for (const auto& c : cases) {
    CodexTurn step;
    auto fed = feed(step, {c.line});
    EXPECT_EQ(fed.failure ? std::optional(fed.failure->description) : std::nullopt, c.failure) << c.line;
    // A failure is reported through the outcome and leaves `done` false, so the two endings can't
    // be confused.
    EXPECT_FALSE(step.done) << c.line;
  }
}

// The status decides only when it is "failed". An interrupted turn, or a completion lacking the
// status, the turn or even the params, still closes the open text into a block.
TEST(CodexTurn, AnyCompletionButAFailedOneEndsTheTurn) {
  for (const std::string line : {R"({"method":"turn/completed","params":{"turn":{"status":"interrupted"}}})",
                                 R"({"method":"turn/completed","params":{"turn":{}}})",
                                 R"({"method":"turn/completed","params":{}})", R"({"method":"turn/completed"})"}) {
    CodexTurn step;
    auto fed = feed(step, {answer("a"), line});
    EXPECT_FALSE(fed.failure) << line;
    EXPECT_TRUE(step.done) << line;
    EXPECT_EQ(step.blocks, (std::vector<Block>{TextBlock{"a"}})) << line;
  }
}

}  // namespace
}  // namespace quv
