/*
 * Checks how ClaudeTurn folds what the CLI writes into blocks, token usage and the decision that a
 * step has ended. Two inputs drive it: stream events give the live deltas, the stop reason and the
 * counts, while assistant messages give the finished blocks and announce tool uses. A step ends
 * once a tool_use stop with its message_stop and a new tool use have both been seen, so the tests
 * give the two in either order. Stream events go through feed, which plays them on two copies of
 * the turn in two JSON forms and demands equal results.
 */
#include "engine/agentcli/claude_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/json/json_dom.h"

namespace quv {
namespace {

// Text that does not parse fails the test but still gives a null value, so the caller goes on
// instead of reading an empty result.
JSONValue json(std::string_view text) {
  auto parsed = JSONValue::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : JSONValue();
}

// Feeds one event both as a value and straight from the parser's document, and checks both readings agree.
struct Fed {
  bool ended = false;
  std::vector<ProviderEvent> events;
};
Fed feed(ClaudeTurn& turn, std::string_view event) {
  // The copy is taken before the event is played, so both turns start from the same state. Only
  // the caller's turn lives on; the twin is dropped after the comparison.
  ClaudeTurn twin = turn;
  Fed byValue, byView;
  byValue.ended = turn.onStreamEvent(json(event), [&](ProviderEvent e) { byValue.events.push_back(std::move(e)); });
  json::DOMParser parser;
  auto view = parser.parse(event);
  EXPECT_TRUE(view);
  byView.ended = twin.onStreamEvent(*view, [&](ProviderEvent e) { byView.events.push_back(std::move(e)); });
  EXPECT_EQ(byValue.ended, byView.ended) << event;
  EXPECT_EQ(byValue.events, byView.events) << event;
  EXPECT_EQ(turn.usage, twin.usage) << event;
  EXPECT_EQ(std::tie(turn.stop, turn.stopWait), std::tie(twin.stop, twin.stopWait)) << event;
  return byValue;
}

using Announced = std::vector<std::tuple<std::string, std::string, JSONValue>>;
// Returns whether the message ended the step. The content must be the text of a JSON array, and
// announced, when given, collects what the callback got, with the input as the CLI sent it.
bool assistant(ClaudeTurn& turn, std::string_view id, std::string_view content, Announced* announced = nullptr) {
  const JSONValue blocks = json(content);
  return turn.onAssistant(id, *blocks.asArray(), [&](const std::string& i, const std::string& n, const JSONValue& in) {
    if (announced) announced->emplace_back(i, n, in);
  });
}

TEST(ClaudeTurn, DeltasComeFromStreamEventsOnly) {
  struct Case {
    std::string event;
    std::vector<ProviderEvent> events;
  };
  // Only a text_delta or thinking_delta with a non-empty string gives an event. A number as text,
  // a delta that is a string, a numeric type or an event that is an array gives nothing and does
  // not fail.
  const std::vector<Case> cases{
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}})",
       {ProviderEvent::textDelta("Hel")}},
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":""}})", {}},
      {R"({"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"hmm"}})",
       {ProviderEvent::thinkingDelta("hmm")}},
      {R"({"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":""}})", {}},
      {R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{\"a\""}})", {}},
      {R"({"type":"content_block_delta","delta":{"type":"text_delta","text":7}})", {}},
      {R"({"type":"content_block_delta","delta":"text"})", {}},
      {R"({"type":"content_block_start","content_block":{"type":"text","text":"x"}})", {}},
      {R"({"type":7,"delta":{"type":"text_delta","text":"x"}})", {}},
      {R"(["content_block_delta"])", {}},
  };
  for (const auto& c : cases) {
    ClaudeTurn turn;
    Fed fed = feed(turn, c.event);
    EXPECT_FALSE(fed.ended) << c.event;
    EXPECT_EQ(fed.events, c.events) << c.event;
    // A delta is for live display only: "Hel" reaches the events but leaves no block, since blocks
    // come from assistant messages. Taking both would give the text twice.
    EXPECT_TRUE(turn.blocks.empty()) << c.event;
  }
}

TEST(ClaudeTurn, MessageDeltaSetsTheStopAndAddsUsage) {
  ClaudeTurn turn;
  feed(turn, R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"input_tokens":3,)"
             R"("cache_read_input_tokens":100,"cache_creation_input_tokens":20,"output_tokens":7}})");
  EXPECT_EQ(turn.stop, "tool_use");
  // The cache counts are part of the input count: 3 + 100 + 20 = 123, beside 7 output tokens.
  EXPECT_EQ(turn.usage, (Usage{123, 7, std::nullopt, 0, 0}));

  // A null, empty or missing reason keeps the stop; counts that are no whole number in range count 0.
  feed(turn, R"({"type":"message_delta","delta":{"stop_reason":null},"usage":{"input_tokens":1.5,)"
             R"("cache_read_input_tokens":"4","cache_creation_input_tokens":1e30,"output_tokens":2}})");
  // An empty reason is treated like null, and a usage that is no object adds nothing.
  feed(turn, R"({"type":"message_delta","delta":{"stop_reason":""},"usage":"many"})");
  feed(turn, R"({"type":"message_delta","usage":{"output_tokens":-1}})");
  EXPECT_EQ(turn.stop, "tool_use");
  // The fraction, the string and 1e30 each add 0, so the input stays at 123. A negative count is
  // still a whole number in range and is added as it is: 7 + 2 - 1 = 8.
  EXPECT_EQ(turn.usage, (Usage{123, 8, std::nullopt, 0, 0}));

  // Sums stay at the 64-bit limit.
  feed(turn, R"({"type":"message_delta","usage":{"input_tokens":9e18,"cache_read_input_tokens":9e18}})");
  // 9e18 alone fits below the limit of about 9.22e18, and its exponent form still counts as a
  // whole number. Two of them would make 1.8e19, so the sum is held at the maximum instead of
  // overflowing.
  EXPECT_EQ(turn.usage.inputTokens, std::numeric_limits<std::int64_t>::max());
}

TEST(ClaudeTurn, TheStepEndsAfterTheToolUseMessageInEitherOrder) {
  const std::string toolStop = R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})";
  const std::string stop = R"({"type":"message_stop"})";
  const std::string use = R"([{"type":"tool_use","id":"t1","name":"mcp__quv__Bash","input":{"command":"ls"}}])";

  // The stop first: message_stop waits, the tool use then ends the step.
  ClaudeTurn stopFirst;
  feed(stopFirst, toolStop);
  // No tool use has been taken yet, so message_stop cannot end the step. It sets stopWait instead,
  // and that flag makes the later assistant call return true.
  EXPECT_FALSE(feed(stopFirst, stop).ended);
  EXPECT_TRUE(stopFirst.stopWait);
  EXPECT_TRUE(assistant(stopFirst, "m1", use));

  // The tool use first: message_stop ends the step.
  ClaudeTurn useFirst;
  EXPECT_FALSE(assistant(useFirst, "m1", use));
  // The tool use alone did not end the step; the stop reason must be set before message_stop,
  // which then finds both halves present.
  feed(useFirst, toolStop);
  EXPECT_TRUE(feed(useFirst, stop).ended);
  EXPECT_EQ(useFirst.blocks, stopFirst.blocks);
  EXPECT_EQ(useFirst.blocks, (std::vector<Block>{ToolUseBlock{"t1", "Bash", json(R"({"command":"ls"})")}}));

  // An end_turn stop never waits.
  ClaudeTurn endTurn;
  feed(endTurn, R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})");
  EXPECT_FALSE(feed(endTurn, stop).ended);
  EXPECT_FALSE(endTurn.stopWait);

  // message_start clears a tool-use stop.
  ClaudeTurn restarted;
  feed(restarted, toolStop);
  feed(restarted, stop);
  // A new message must not inherit the wait of the one before, or its first tool use would end the
  // step before its own message_stop.
  feed(restarted, R"({"type":"message_start","message":{"id":"m2"}})");
  EXPECT_EQ(restarted.stop, "");
  EXPECT_FALSE(restarted.stopWait);
}

TEST(ClaudeTurn, ALateToolUseOfTheSameMessageEndsTheNextStep) {
  ClaudeTurn first;
  EXPECT_FALSE(
      assistant(first, "m1", R"([{"type":"text","text":"two calls"},{"type":"tool_use","id":"t1","name":"Read"}])"));
  feed(first, R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})");
  EXPECT_TRUE(feed(first, R"({"type":"message_stop"})").ended);

  // The continuation starts with no blocks and no calls, but it keeps what was already taken from
  // m1 and is set to wait, so a tool use that arrives late ends it at once.
  ClaudeTurn next = first.continuation();
  EXPECT_TRUE(next.blocks.empty());
  EXPECT_EQ(next.calls, 0);
  EXPECT_TRUE(next.stopWait);
  // The CLI repeats the message with its second tool use: only the new block is taken, and it ends the step.
  Announced announced;
  EXPECT_TRUE(assistant(next, "m1",
                        R"([{"type":"text","text":"two calls"},{"type":"tool_use","id":"t1","name":"Read"},)"
                        R"({"type":"tool_use","id":"t2","name":"Read","input":{"path":"b"}}])",
                        &announced));
  EXPECT_EQ(announced, (Announced{{"t2", "Read", json(R"({"path":"b"})")}}));
  EXPECT_EQ(next.blocks, (std::vector<Block>{ToolUseBlock{"t2", "Read", json(R"({"path":"b"})")}}));
}

TEST(ClaudeTurn, AssistantBlocksAreTakenOnce) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> lines;  // message id, content
    std::vector<Block> blocks;
    Announced announced;
  };
  const std::string a = R"({"type":"text","text":"A"})";
  const std::string b = R"({"type":"text","text":"B"})";
  // A message is a repeat when its id is the last one's and its front matches the blocks already
  // taken. After [A], the message [A,B] gives only B; after [A,B], the message [B,A] matches
  // nothing and is taken whole. Tool-use ids are checked apart from this, so t1 is skipped even
  // under another message id.
  const std::vector<Case> cases{
      {"a grown message gives only its new block",
       {{"m1", "[" + a + "]"}, {"m1", "[" + a + "," + b + "]"}},
       {TextBlock{"A"}, TextBlock{"B"}},
       {}},
      {"a two-block message twice",
       {{"m1", "[" + a + "," + b + "]"}, {"m1", "[" + a + "," + b + "]"}},
       {TextBlock{"A"}, TextBlock{"B"}},
       {}},
      {"a one-block message is taken whole each time",
       {{"m1", "[" + a + "]"}, {"m1", "[" + a + "]"}},
       {TextBlock{"A"}, TextBlock{"A"}},
       {}},
      {"another message id is new",
       {{"m1", "[" + a + "," + b + "]"}, {"m2", "[" + a + "," + b + "]"}},
       {TextBlock{"A"}, TextBlock{"B"}, TextBlock{"A"}, TextBlock{"B"}},
       {}},
      {"a changed front makes the whole message new",
       {{"m1", "[" + a + "," + b + "]"}, {"m1", "[" + b + "," + a + "]"}},
       {TextBlock{"A"}, TextBlock{"B"}, TextBlock{"B"}, TextBlock{"A"}},
       {}},
      {"the bridge prefix is dropped, other names kept",
       {{"m1", R"([{"type":"tool_use","id":"t1","name":"mcp__quv__Bash","input":{"c":1}},)"
               R"({"type":"tool_use","id":"t2","name":"Bash","input":{"c":2}}])"}},
       {ToolUseBlock{"t1", "Bash", json(R"({"c":1})")}, ToolUseBlock{"t2", "Bash", json(R"({"c":2})")}},
       {{"t1", "Bash", json(R"({"c":1})")}, {"t2", "Bash", json(R"({"c":2})")}}},
      {"a tool-use id already taken is skipped",
       {{"m1", R"([{"type":"tool_use","id":"t1","name":"Read"}])"},
        {"m2", R"([{"type":"tool_use","id":"t1","name":"Read"}])"}},
       {ToolUseBlock{"t1", "Read", JSONObject{}}},
       {{"t1", "Read", JSONObject{}}}},
      {"an input that is no object is announced as it is",
       {{"m1", R"([{"type":"tool_use","id":"t1","name":"X","input":[1]},{"type":"tool_use","id":7,"input":null}])"}},
       {ToolUseBlock{"t1", "X", JSONObject{}}, ToolUseBlock{"", "", JSONObject{}}},
       {{"t1", "X", json("[1]")}, {"", "", JSONValue()}}},
      {"empty thinking, text without text, unknown and shapeless blocks",
       {{"m1", R"([{"type":"thinking","thinking":""},{"type":"thinking","thinking":"t"},{"type":"text"},)"
               R"({"type":"image"},{"text":"no type"},"text",{"type":"redacted_thinking","data":"x"}])"}},
       {ThinkingBlock{"t", std::nullopt}, TextBlock{""}},
       {}},
  };
  for (const auto& c : cases) {
    ClaudeTurn turn;
    Announced announced;
    // No message ends the step here, not even one with tool uses, because none of these turns has
    // seen a tool_use stop.
    for (const auto& [id, content] : c.lines) EXPECT_FALSE(assistant(turn, id, content, &announced)) << c.name;
    EXPECT_EQ(turn.blocks, c.blocks) << c.name;
    // The callback gets the raw input while the block holds an object: an input of [1] is
    // announced as [1] but stored as {}.
    EXPECT_EQ(announced, c.announced) << c.name;
    EXPECT_EQ(turn.calls, static_cast<std::int64_t>(c.announced.size())) << c.name;
  }
}

TEST(ClaudeTurn, KeysAndRepeatedPrefixes) {
  // The separator is built as a string of length one because a "\0" literal turned into a string
  // would end at its first byte and be empty.
  const std::string nul(1, '\0');
  EXPECT_EQ(ClaudeTurn::key(json(R"({"type":"tool_use","id":"t1","text":"x"})")), "tool_use" + nul + "t1");
  EXPECT_EQ(ClaudeTurn::key(json(R"({"type":"thinking","thinking":"hm"})")), "thinking" + nul + "hm");
  EXPECT_EQ(ClaudeTurn::key(json(R"({"type":"text","text":"hi"})")), "text" + nul + "hi");
  // A part that is missing or no string counts as empty, but the separator stays, so even a value
  // that is no object has a key.
  EXPECT_EQ(ClaudeTurn::key(json(R"({"type":"image","text":5})")), "image" + nul);
  EXPECT_EQ(ClaudeTurn::key(json(R"({"type":1,"text":"x"})")), nul + "x");
  EXPECT_EQ(ClaudeTurn::key(json("[1]")), nul);

  const JSONArray ab = *json(R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])").asArray();
  const std::string ka = "text" + nul + "a", kb = "text" + nul + "b";
  struct Case {
    std::vector<std::string> keys;
    JSONArray content;
    std::size_t repeated;
  };
  // The count runs from the front and ends at the first mismatch or at the end of the shorter
  // list. With keys b, a and content a it is 0, although a stands later in the keys; with key a
  // and content a, b it is 1.
  const std::vector<Case> cases{
      {{ka, kb}, {ab[0]}, 1}, {{kb, ka}, {ab[0]}, 0}, {{ka}, ab, 1}, {{ka, kb}, ab, 2}, {{}, ab, 0},
      {{ka}, {}, 0},          {{kb}, ab, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ClaudeTurn::repeated(c.keys, c.content), c.repeated);
}

}  // namespace
}  // namespace quv
