/*
 * Pins the stored JSON form of blocks, messages and usage records, along with how these values
 * compare, copy and add. The encoding tests write a value with toJSON, read the text back through
 * parsed and the matching decoder, and compare both value and text. Object keys come out in sorted
 * order, which lets the tests compare whole strings. Decoding failures are checked by their kind
 * and by the key they name, since callers get an error value instead of an exception.
 */
#include "engine/foundation/message.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/foundation/usage.h"

namespace quv {
namespace {

// Bad text records a failure and yields a default JSONValue, so the test goes on. EXPECT is needed
// here because the ASSERT macros work only in functions that return void.
JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JSONValue());
}

TEST(BlockJSON, EveryBlockTypeRoundTripsToTheSameValueAndText) {
  struct Case {
    Block block;
    std::string text;
  };
  // Optional members are written only when they say something: a ThinkingBlock without a signature
  // has no "signature" key, and "is_error" appears only when true. A tool input need not be an
  // object, as the array case shows.
  const Case cases[] = {
      {TextBlock{"hello / \"world\""}, R"({"text":"hello / \"world\"","type":"text"})"},
      {ThinkingBlock{"let me think", "sig=="}, R"({"signature":"sig==","text":"let me think","type":"thinking"})"},
      {ThinkingBlock{"unsigned", std::nullopt}, R"({"text":"unsigned","type":"thinking"})"},
      {RedactedThinkingBlock{"opaque"}, R"({"data":"opaque","type":"redacted_thinking"})"},
      {ToolUseBlock{"tu_1", "Bash", JSONObject{{"command", "ls -la"}, {"timeout", 5}}},
       R"({"id":"tu_1","input":{"command":"ls -la","timeout":5},"name":"Bash","type":"tool_use"})"},
      {ToolUseBlock{"tu_2", "Odd", JSONValue(JSONArray{1, "two"})},
       R"({"id":"tu_2","input":[1,"two"],"name":"Odd","type":"tool_use"})"},
      {ToolResultBlock{"tu_1", "done", false}, R"({"content":"done","tool_use_id":"tu_1","type":"tool_result"})"},
      {ToolResultBlock{"tu_1", "boom", true},
       R"({"content":"boom","is_error":true,"tool_use_id":"tu_1","type":"tool_result"})"},
      {ImageBlock{"image/png", "iVBORw0KGgo="}, R"({"data":"iVBORw0KGgo=","media_type":"image/png","type":"image"})"},
  };
  for (const Case& c : cases) {
    std::string written = toJSON(c.block).jsonString();
    EXPECT_EQ(written, c.text);
    auto back = blockFromJSON(parsed(written));
    ASSERT_TRUE(back.has_value()) << written << ": " << back.error().describe();
    EXPECT_EQ(*back, c.block) << written;
    // Writing the decoded block again catches a decoder whose result compares equal yet is stored
    // differently, which equality alone would let through.
    EXPECT_EQ(toJSON(*back).jsonString(), written);
  }
}

TEST(BlockJSON, StoredFormsWithOptionalMembersLeftOutOrNull) {
  auto result = blockFromJSON(parsed(R"({"type":"tool_result","tool_use_id":"x"})"));
  ASSERT_TRUE(result.has_value());
  // A missing "content" reads as empty text and a missing "is_error" as false.
  EXPECT_EQ(*result, Block(ToolResultBlock{"x", "", false}));

  auto call = blockFromJSON(parsed(R"({"type":"tool_use","id":"a","name":"Read"})"));
  ASSERT_TRUE(call.has_value());
  // A missing input becomes an empty object, not a null value, and is then written out as
  // "input":{}. Encoding such a block therefore gives a longer text than the one it was read from.
  EXPECT_EQ(std::get<ToolUseBlock>(*call).input, JSONValue(JSONObject{}));
  EXPECT_EQ(toJSON(*call).jsonString(), R"({"id":"a","input":{},"name":"Read","type":"tool_use"})");

  // Null reads as absent, and members of no block are ignored.
  auto thinking = blockFromJSON(parsed(R"({"type":"thinking","text":"t","signature":null,"extra":[1]})"));
  ASSERT_TRUE(thinking.has_value());
  EXPECT_EQ(*thinking, Block(ThinkingBlock{"t", std::nullopt}));
  auto nullInput = blockFromJSON(parsed(R"({"type":"tool_use","id":"a","name":"n","input":null})"));
  ASSERT_TRUE(nullInput.has_value());
  EXPECT_EQ(std::get<ToolUseBlock>(*nullInput).input, JSONValue(JSONObject{}));
  auto nullError = blockFromJSON(parsed(R"({"type":"tool_result","tool_use_id":"x","content":null,"is_error":null})"));
  ASSERT_TRUE(nullError.has_value());
  EXPECT_EQ(*nullError, Block(ToolResultBlock{"x", "", false}));
}

TEST(BlockJSON, UnknownTypeFailsWithItsOwnText) {
  auto block = blockFromJSON(parsed(R"({"type":"video","data":"x"})"));
  ASSERT_FALSE(block.has_value());
  EXPECT_EQ(block.error().describe(), "unknown block type video");
  EXPECT_EQ(block.error().key, "type");
  // The member is present and is a string, but its value names no block, hence dataCorrupted and
  // not keyNotFound or typeMismatch.
  EXPECT_EQ(block.error().kind, DecodeError::Kind::dataCorrupted);

  // The type names match exactly.
  EXPECT_EQ(blockFromJSON(parsed(R"({"type":"Text","text":"x"})")).error().describe(), "unknown block type Text");

  // One bad block fails the whole message.
  auto message = messageFromJSON(parsed(R"({"role":"user","blocks":[{"type":"text","text":"a"},{"type":"video"}]})"));
  // The valid text block before the bad one is not returned as a partial message, and the block's
  // own error comes through unchanged.
  ASSERT_FALSE(message.has_value());
  EXPECT_EQ(message.error().describe(), "unknown block type video");
}

TEST(BlockJSON, MissingOrMistypedMembersFail) {
  struct Case {
    const char* json;
    DecodeError::Kind kind;
    const char* key;
  };
  // Each row has a single flaw, so the expected key does not depend on the order in which the
  // decoder looks at members. A null "type" counts as missing (keyNotFound), while the number 3 is
  // a typeMismatch. For "tool_result" the content must be a string, so a list is refused.
  const Case cases[] = {
      {R"({"text":"no type"})", DecodeError::Kind::keyNotFound, "type"},
      {R"({"type":null,"text":"x"})", DecodeError::Kind::keyNotFound, "type"},
      {R"({"type":3,"text":"x"})", DecodeError::Kind::typeMismatch, "type"},
      {R"({"type":"text"})", DecodeError::Kind::keyNotFound, "text"},
      {R"({"type":"text","text":5})", DecodeError::Kind::typeMismatch, "text"},
      {R"({"type":"thinking","text":"t","signature":1})", DecodeError::Kind::typeMismatch, "signature"},
      {R"({"type":"redacted_thinking"})", DecodeError::Kind::keyNotFound, "data"},
      {R"({"type":"tool_use","name":"n"})", DecodeError::Kind::keyNotFound, "id"},
      {R"({"type":"tool_use","id":"i"})", DecodeError::Kind::keyNotFound, "name"},
      {R"({"type":"tool_result","content":"c"})", DecodeError::Kind::keyNotFound, "tool_use_id"},
      {R"({"type":"tool_result","tool_use_id":"x","is_error":"yes"})", DecodeError::Kind::typeMismatch, "is_error"},
      {R"({"type":"tool_result","tool_use_id":"x","content":["a"]})", DecodeError::Kind::typeMismatch, "content"},
      {R"({"type":"image","data":"d"})", DecodeError::Kind::keyNotFound, "media_type"},
      {R"({"type":"image","media_type":"image/png"})", DecodeError::Kind::keyNotFound, "data"},
  };
  for (const Case& c : cases) {
    auto block = blockFromJSON(parsed(c.json));
    ASSERT_FALSE(block.has_value()) << c.json;
    EXPECT_EQ(block.error().kind, c.kind) << c.json;
    EXPECT_EQ(block.error().key, c.key) << c.json;
    EXPECT_FALSE(block.error().describe().empty());
  }
  // A value that isn't an object fails as a result too, even when the array holds a valid type
  // name.
  EXPECT_FALSE(blockFromJSON(parsed(R"(["text"])")).has_value());
}

TEST(MessageJSON, RoundTripsAndRefusesUnknownRoles) {
  Message message{
      Role::assistant,
      {ThinkingBlock{"plan", "s"}, TextBlock{"answer"}, ToolUseBlock{"t1", "Read", JSONObject{{"path", "a"}}}}};
  std::string written = toJSON(message).jsonString();
  // The first ten characters are {"blocks": because keys are sorted and "blocks" comes before
  // "role".
  EXPECT_EQ(written.substr(0, 10), R"({"blocks":)");
  auto back = messageFromJSON(parsed(written));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, message);

  EXPECT_EQ(toJSON(Message{Role::user, {}}).jsonString(), R"({"blocks":[],"role":"user"})");
  // Both members are required even though an empty list of blocks is fine. Role names match by
  // exact case, "blocks" must be an array, and each failure has to name a key.
  for (const char* bad :
       {R"({"role":"system","blocks":[]})", R"({"role":"User","blocks":[]})", R"({"role":1,"blocks":[]})",
        R"({"blocks":[]})", R"({"role":"user"})", R"({"role":"user","blocks":{}})"}) {
    auto decoded = messageFromJSON(parsed(bad));
    ASSERT_FALSE(decoded.has_value()) << bad;
    EXPECT_FALSE(decoded.error().key.empty()) << bad;
  }
  EXPECT_FALSE(roleFromText("User").has_value());
}

TEST(BlockEquality, ComparesCasesFieldsAndTextsUnderCanonicalEquivalence) {
  // The two strings differ in bytes: the first holds one precomposed é, the second an e followed
  // by a combining accent. They are canonically equivalent in Unicode, so a plain byte comparison
  // in operator== would break this line.
  EXPECT_EQ(Block(TextBlock{"caf\u00e9"}), Block(TextBlock{"cafe\u0301"}));
  EXPECT_NE(Block(TextBlock{"a"}), Block(ThinkingBlock{"a", std::nullopt}));
  // An absent signature and an empty one are different values, which matters because only the
  // absent one is left out of the JSON.
  EXPECT_NE(Block(ThinkingBlock{"a", std::nullopt}), Block(ThinkingBlock{"a", ""}));
  EXPECT_NE(Block(ToolResultBlock{"x", "c", false}), Block(ToolResultBlock{"x", "c", true}));
  // An empty object as input differs from a default JSONValue, while the order in which an
  // object's members were given makes no difference.
  EXPECT_NE(Block(ToolUseBlock{"x", "n", JSONObject{}}), Block(ToolUseBlock{"x", "n", JSONValue()}));
  EXPECT_EQ(Block(ToolUseBlock{"x", "n", JSONObject{{"a", 1}, {"b", 2}}}),
            Block(ToolUseBlock{"x", "n", JSONObject{{"b", 2}, {"a", 1}}}));
}

// The kinds that keep their members out of line: each copy, move and assignment leaves every block with its
// own members, a moved-from block stays usable, and a list that grows keeps what it held.
TEST(BlockValues, CopiesMovesAndAssignmentsKeepEachBlockItsOwnMembers) {
  // Leaves room for a TextBlock and one pointer-sized extra, such as the variant's tag. Storing
  // the members of a larger block inline would push Block past this bound and stop the build.
  static_assert(sizeof(Block) <= sizeof(TextBlock) + sizeof(void*));
  const std::vector<Block> samples = {
      ThinkingBlock{"why", "sig"},
      ToolUseBlock{"toolu_1", "Read", JSONObject{{"path", "/a"}}},
      ToolResultBlock{"toolu_1", "done", true},
      ImageBlock{"image/png", "iVBORw0KGgo="},
  };
  for (const Block& sample : samples) {
    SCOPED_TRACE(std::string(blockTypeText(sample)));
    Block copy = sample;
    EXPECT_EQ(copy, sample);
    // Changing the copy's members leaves the original as it was.
    std::visit(
        [](auto& b) {
          using T = std::decay_t<decltype(b)>;
          // The visitor is compiled for every kind of block, so if constexpr is needed to keep
          // each assignment away from kinds that lack the member. Each new value differs from the
          // sample's, or the EXPECT_NE below would fail.
          if constexpr (std::is_same_v<T, ThinkingBlock>) b.text = "changed";
          if constexpr (std::is_same_v<T, ToolUseBlock>) b.input = JSONObject{{"path", "/b"}};
          if constexpr (std::is_same_v<T, ToolResultBlock>) b.isError = false;
          if constexpr (std::is_same_v<T, ImageBlock>) b.data = "changed";
        },
        copy);
    EXPECT_NE(copy, sample);

    // The temporary is moved from into target, leaving moved in the state that the later
    // assignment has to recover from.
    Block moved = Block(sample);
    Block target = std::move(moved);
    EXPECT_EQ(target, sample);
    moved = sample;  // a moved-from block takes a new value and reads it back
    EXPECT_EQ(moved, sample);
    // Source and destination are one object here. An assignment that released its own members
    // before copying from the source would lose them, which the comparison with before would show.
    const Block& same = copy;
    const Block before = copy;
    copy = same;  // assignment to itself
    EXPECT_EQ(copy, before);
    copy = sample;
    EXPECT_EQ(copy, sample);
    // std::swap goes through a move construction and two move assignments, so each side is emptied
    // and refilled. Both hold the sample's value beforehand and must still hold it afterwards.
    std::swap(copy, target);
    EXPECT_EQ(copy, sample);
    EXPECT_EQ(target, sample);
  }

  // Pushing 100 blocks without reserving makes the vector reallocate several times, moving or
  // copying the blocks it already holds. The distinct ids and alternating flags would reveal
  // members that were lost or mixed up.
  std::vector<Block> grown;
  for (int i = 0; i < 100; ++i) grown.push_back(ToolResultBlock{std::to_string(i), "c", i % 2 == 0});
  for (int i = 0; i < 100; ++i) {
    const auto& result = std::get<ToolResultBlock>(grown[static_cast<std::size_t>(i)]);
    EXPECT_EQ(result.toolUseID, std::to_string(i));
    EXPECT_EQ(result.isError, i % 2 == 0);
  }
  // Erasing the first element assigns each later block onto its predecessor, so this covers
  // assignment to blocks that already own members. Id "1" ends up in front.
  grown.erase(grown.begin());
  EXPECT_EQ(std::get<ToolResultBlock>(grown.front()).toolUseID, "1");
}

TEST(UsageJSON, WritesTheTwoCountsAndKnownCostOnly) {
  // The fields run input, output, cost, cache read, cache write. The two cache counts, 100 and 7,
  // are not stored and come back as 0, so a round trip loses them.
  Usage usage{10, 20, std::nullopt, 100, 7};
  EXPECT_EQ(toJSON(usage).jsonString(), R"({"input_tokens":10,"output_tokens":20})");
  auto back = usageFromJSON(toJSON(usage));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (Usage{10, 20, std::nullopt, 0, 0}));

  // 0.25 has an exact binary form, so both the written text and the comparison after reading are
  // exact.
  Usage costed{1, 2, 0.25};
  EXPECT_EQ(toJSON(costed).jsonString(), R"({"cost_usd":0.25,"input_tokens":1,"output_tokens":2})");
  EXPECT_EQ(usageFromJSON(toJSON(costed)).value(), costed);

  // A null cost reads as unknown, but both token counts are required and must be whole numbers.
  // Numbers given as strings are refused for the counts and for the cost.
  EXPECT_EQ(usageFromJSON(parsed(R"({"input_tokens":1,"output_tokens":2,"cost_usd":null})")).value(), (Usage{1, 2}));
  for (const char* bad :
       {R"({"output_tokens":2})", R"({"input_tokens":1})", R"({"input_tokens":1.5,"output_tokens":2})",
        R"({"input_tokens":"1","output_tokens":2})", R"({"input_tokens":1,"output_tokens":2,"cost_usd":"1"})"}) {
    EXPECT_FALSE(usageFromJSON(parsed(bad)).has_value()) << bad;
  }
}

TEST(UsageAddition, SumsCountsAndCostsAndSaturates) {
  EXPECT_EQ((Usage{1, 2, std::nullopt, 3, 4} + Usage{10, 20, std::nullopt, 30, 40}),
            (Usage{11, 22, std::nullopt, 33, 44}));
  // The sum has an unknown cost only when both sides do. Otherwise an unknown cost adds nothing,
  // so a total may cover just the part whose price is known.
  EXPECT_EQ((Usage{} + Usage{}).costUSD, std::nullopt);
  EXPECT_EQ((Usage{} + Usage{0, 0, 0.5}).costUSD, 0.5);
  EXPECT_EQ((Usage{0, 0, 0.25} + Usage{}).costUSD, 0.25);
  EXPECT_EQ((Usage{0, 0, 0.25} + Usage{0, 0, 0.5}).costUSD, 0.75);

  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Each count goes one or more past its limit: max + 1 stays max, min - 1 stays min, and 1 + max
  // stays max. Plain signed addition would overflow here, which is undefined behaviour in C++.
  Usage big = Usage{max, min, std::nullopt, max, 1} + Usage{1, -1, std::nullopt, max, max};
  EXPECT_EQ(big.inputTokens, max);
  EXPECT_EQ(big.outputTokens, min);
  EXPECT_EQ(big.cacheReadTokens, max);
  EXPECT_EQ(big.cacheWriteTokens, max);
  // A saturated count is stored and reads back as the same limit.
  EXPECT_EQ(usageFromJSON(toJSON(big)).value(), (Usage{max, min}));

  // The compound form adds in place with the same result: 5 + 1 and 6 + 1 give {6, 7}.
  Usage total;
  total += Usage{5, 6};
  total += Usage{1, 1};
  EXPECT_EQ(total, (Usage{6, 7}));
}

}  // namespace
}  // namespace quv
