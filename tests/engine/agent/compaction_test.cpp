/*
 * Checks how a long conversation is made smaller and how its size is measured. Old tool outputs
 * can be dropped and their long inputs trimmed without a model; compact and summarize instead ask
 * a provider for a summary and keep the last messages after it. The token estimate is tested on
 * its own and again through SessionUsage, which reads it from session events and must agree with
 * the messages a resume rebuilds. The provider is scripted, so the tests can also check the exact
 * prompt sent.
 */
#include "engine/agent/compaction.h"

#include "engine/agent/session_messages.h"

#include <gtest/gtest.h>

#include "support/scripted_provider.h"

namespace quv {
namespace {

using test::ScriptedProvider;
namespace c = compaction;

Message call(const std::string& id, JSONValue input = JSONObject{}) {
  return Message{Role::assistant, {ToolUseBlock{id, "Bash", std::move(input)}}};
}
Message result(const std::string& id, std::string content = "out", bool isError = false) {
  return Message{Role::user, {ToolResultBlock{id, std::move(content), isError}}};
}
Message user(std::string text) { return Message{Role::user, {TextBlock{std::move(text)}}}; }

// The delta carries a different text from the block, so a summary built from deltas would show up
// as "ignored".
test::Script summaryScript(const std::string& text) {
  return {ProviderEvent::textDelta("ignored"), ProviderEvent::block(TextBlock{text}), ProviderEvent::finished("end_turn")};
}

TEST(Compaction, DropsAllButTheLastFourToolOutputs) {
  // One character over the 300 that an input string may have before it is trimmed.
  const std::string longText(301, 'x');
  std::vector<Message> four;
  for (int i = 1; i <= 4; ++i) {
    four.push_back(call("c" + std::to_string(i), JSONObject{{"command", longText}}));
    four.push_back(result("c" + std::to_string(i)));
  }
  // With only four outputs nothing changes, not even the overlong commands: an input is trimmed
  // only when the output of its call is dropped.
  EXPECT_EQ(c::dropOldToolOutputs(four), four);

  // The fifth, oldest pair holds the long text both as a value and as a key, and its result is an
  // error, to see which parts survive.
  std::vector<Message> five = {call("c0", JSONObject{{"command", longText}, {longText, 1}}), result("c0", "old", true)};
  five.insert(five.end(), four.begin(), four.end());
  auto dropped = c::dropOldToolOutputs(five);
  // Only the content is replaced. The id must stay so that the result still matches its call, and
  // so must the error flag.
  EXPECT_EQ(dropped[1].blocks[0], Block(ToolResultBlock{"c0", std::string(c::removedOutput), true}));
  const auto& input = std::get<ToolUseBlock>(dropped[0].blocks[0]).input;
  const std::string trimmed = *input.find("command")->asString();
  // The first 200 characters stay and the mark counts the rest: 301 - 200 = 101. The result is 235
  // characters long, under the limit of 300, so another pass does not trim it again.
  EXPECT_EQ(trimmed, std::string(200, 'x') + "\n\xE2\x80\xA6[101 chars trimmed by compaction]");
  EXPECT_TRUE(input.find(longText));  // keys are never trimmed
  EXPECT_TRUE(c::hasTrimMark(input));
  // The input list is left as it was; only the returned copy carries the mark.
  EXPECT_FALSE(c::hasTrimMark(five[0].blocks.empty() ? JSONValue() : std::get<ToolUseBlock>(five[0].blocks[0]).input));
  EXPECT_EQ(std::vector(dropped.begin() + 2, dropped.end()), four);
  // Dropping again changes nothing.
  EXPECT_EQ(c::dropOldToolOutputs(dropped), dropped);
}

TEST(Compaction, TrimStringsBounds) {
  // 301 bytes but 300 scalars, since the last letter takes two bytes. A limit counted in bytes
  // would trim it.
  const std::string s300 = std::string(299, 'a') + "\xC3\xA9";  // 300 scalars
  EXPECT_EQ(c::trimStrings(s300), JSONValue(s300));
  // Trimming goes down through arrays and objects and leaves other values alone. One more letter
  // makes 301 scalars, so the nested string is cut.
  const JSONValue nested = JSONArray{JSONValue(true), JSONValue(3), JSONValue(nullptr), JSONObject{{"k", s300 + "b"}}};
  const JSONValue got = c::trimStrings(nested);
  EXPECT_EQ(got.asArray()->at(0), JSONValue(true));
  EXPECT_EQ(*got.asArray()->at(3).find("k")->asString(),
            std::string(200, 'a') + "\n\xE2\x80\xA6[101 chars trimmed by compaction]");
  // The mark is recognised only with a number in it, so similar text does not pass for a trimmed
  // input.
  EXPECT_FALSE(c::hasTrimMark(JSONValue("\xE2\x80\xA6[x chars trimmed by compaction]")));
}

TEST(Compaction, EstimateCountsCharactersAndImages) {
  EXPECT_EQ(c::estimatedTokens({}), 0);
  // An image counts a flat 1600, whatever the length of its data.
  EXPECT_EQ(c::estimatedTokens({Message{Role::user, {ImageBlock{"image/png", "AAAA"}}}}), 1600);
  // Characters, not bytes: four Korean syllables are one token.
  EXPECT_EQ(c::estimatedTokens({user("\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80")}), 1);
  // A tool call counts its name and input text, not its id; thinking counts without its signature.
  EXPECT_EQ(c::estimatedTokens({Message{Role::assistant,
                                        {ToolUseBlock{"long-id", "Bash", JSONObject{}},
                                         ThinkingBlock{"abcd", std::string(100, 's')}}}}),
            (4 + 2 + 4) / 4);
}

TEST(Compaction, Point) {
  struct Case {
    std::optional<std::int64_t> window;
    std::optional<double> threshold;
    std::optional<std::int64_t> tokens;
    std::int64_t want;
  };
  // A given token count is the result in both cases that have one, even with a window of 0. A
  // threshold of 1.5 is not usable as a share, so 0.85 applies: 100,000 gives 85,000. Half of a
  // window of 1 comes out as 1, not 0.
  const Case cases[] = {{200'000, 0.5, 50'000, 50'000}, {std::nullopt, std::nullopt, std::nullopt, 111'411},
                        {0, std::nullopt, 9'000, 9'000}, {1, 0.5, std::nullopt, 1},
                        {100'000, 1.5, std::nullopt, 85'000}};
  for (const Case& k : cases) EXPECT_EQ(c::point(k.window, k.threshold, k.tokens), k.want) << k.want;
}

TEST(Compaction, CompactSummarisesOnlyWhenDue) {
  const std::vector<Message> tiny = {user("hi"), Message{Role::assistant, {TextBlock{"hello"}}}};
  {
    ScriptedProvider provider;
    // A point of 0 turns the size check off. Were it compared as a plain limit, any conversation
    // would be over it.
    auto out = c::compact(tiny, 0, std::nullopt, provider, "m1");
    EXPECT_EQ(out, tiny);
    // A directive of white space only counts as none, so this call sends no request either.
    auto blank = c::compact(tiny, 0, std::string(" \n "), provider, "m1");
    EXPECT_EQ(blank, tiny);
    EXPECT_TRUE(provider.requests().empty());
  }
  {
    // The texts have 2 + 5 = 7 characters, so the estimate is 7 / 4 = 1, and reaching the point of
    // 1 is enough to make compaction due.
    ScriptedProvider provider({summaryScript("  the gist \n")});
    auto out = c::compact(tiny, 1, std::nullopt, provider, "m1");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->front(), user(std::string(c::summaryPrefix) + "the gist"));
    // The summary comes first, then the last two messages unchanged. Here these are the whole
    // conversation, and the prompt checked below still includes them.
    EXPECT_EQ(out->size(), 3u);
    const ModelRequest req = provider.requests().at(0);
    EXPECT_EQ(req.system, std::string(c::summarySystem));
    EXPECT_TRUE(req.tools.empty());
    EXPECT_FALSE(req.maxTokens);
    EXPECT_EQ(req.messages, (std::vector{user("Summarize this conversation.\n\n[user]\nhi\n[assistant]\nhello\n")}));
  }
  {
    // A blank summary must be a failure; accepting it would replace the older messages with
    // nothing.
    ScriptedProvider provider({summaryScript(" \n\t")});
    auto out = c::compact(tiny, 1, std::nullopt, provider, "m1");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), CompactionFailure{CompactionFailure::EmptySummary{}});
  }
  {
    // A model error comes back unchanged inside the failure, so the caller can still tell what
    // went wrong.
    const ModelError failure = ProviderError::http(500, "down");
    ScriptedProvider provider({test::Script{test::ScriptStep::Fail{failure}}});
    auto out = c::compact(tiny, 1, std::nullopt, provider, "m1");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), CompactionFailure{failure});
  }
  {  // a directive summarises whatever the size, and goes into the prompt untrimmed
    ScriptedProvider provider({summaryScript("s")});
    ASSERT_TRUE(c::compact(tiny, 0, std::string("keep paths "), provider, "m1"));
    const std::string text = std::get<TextBlock>(provider.requests().at(0).messages[0].blocks[0]).text;
    EXPECT_TRUE(text.ends_with("\n\nAlso: keep paths ")) << text;
  }
}

TEST(Compaction, KeptMessagesNeverHoldResultsWithoutTheirCalls) {
  // The last two messages: tool results with an image (their calls go into the summary), then an answer.
  const Message resultsWithImage{Role::user, {ToolResultBlock{"c1", "out", false}, ImageBlock{"image/png", "AA"}}};
  const Message answer{Role::assistant, {TextBlock{"seen"}}};
  // One script for each of the three summarize calls below.
  ScriptedProvider provider({summaryScript("s"), summaryScript("s"), summaryScript("s")});
  // The call c1 falls into the summarised part, so its result block is taken out of the kept
  // message. The image in the same message stays, which leaves summary, image and answer.
  auto out = c::summarize({user("q"), call("c1"), resultsWithImage, answer}, provider, "m1", std::nullopt);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[1], (Message{Role::user, {ImageBlock{"image/png", "AA"}}}));
  EXPECT_EQ((*out)[2], answer);

  // A kept first message of only tool results is dropped; a kept call keeps its results.
  auto onlyResults = c::summarize({user("q"), call("c1"), result("c1"), answer}, provider, "m1", std::nullopt);
  // Without its results the first kept message would be empty, so only the summary and the answer
  // remain.
  ASSERT_TRUE(onlyResults);
  EXPECT_EQ(onlyResults->size(), 2u);
  auto pair = c::summarize({user("q"), call("c2"), result("c2")}, provider, "m1", std::nullopt);
  ASSERT_TRUE(pair);
  EXPECT_EQ(std::vector(pair->begin() + 1, pair->end()), (std::vector{call("c2"), result("c2")}));
}

TEST(Compaction, StopReasonsAndOverflow) {
  EXPECT_TRUE(c::outputLimited("length"));
  EXPECT_TRUE(c::outputLimited("max_tokens"));
  EXPECT_FALSE(c::outputLimited("end_turn"));
  EXPECT_FALSE(c::outputLimited(std::nullopt));
  // The overflow is recognised by the message text in any letter case, not by the error type
  // alone.
  EXPECT_TRUE(c::isContextOverflow(ProviderError::api("invalid_request_error", "PROMPT IS TOO LONG: 300000 tokens")));
  EXPECT_FALSE(c::isContextOverflow(ProviderError::http(500, "busy")));
}

// The size comes from the last run result plus an estimate of what followed it. A compaction after
// that result makes its count useless, and the estimate takes over.
TEST(SessionUsage, ContextTokensFromTheLastResultOrTheEstimate) {
  auto at = std::chrono::system_clock::now();
  SessionEvent done;
  done.type = SessionEvent::Kind::result;
  done.result = RunResult{};
  done.result->usage = Usage{100, 20, 0.5};
  done.result->lastCallTokens = 40'000;
  const SessionEvent later = SessionEvent::message(user(std::string(400, 'x')), at);
  SessionUsage usage = SessionUsage::of({SessionEvent::message(user("earlier"), at), done, later});
  // 40,000 from the last call plus 400 / 4 = 100 for the later message. The message before the
  // result is already part of the 40,000 and is not added again.
  EXPECT_EQ(usage.contextTokens, 40'100);
  EXPECT_EQ(usage.total.inputTokens, 100);
  EXPECT_EQ(usage.total.costUSD, 0.5);

  SessionEvent compacted;
  compacted.type = SessionEvent::Kind::compact;
  compacted.compactMessages = std::vector{user(std::string(40, 'y'))};
  // The compaction replaces everything before it, so neither the 40,000 nor the earlier messages
  // count: 440 characters give 110.
  usage = SessionUsage::of({done, compacted, later});
  EXPECT_EQ(usage.contextTokens, (40 + 400) / 4);
}

// The estimate is counted over the events in place; it must equal the estimate of the messages a resume
// rebuilds from them: unsigned thinking dropped, a compaction starting over (one without messages does not),
// made-up results for the calls of a trailing assistant message, a message left with no blocks dropped.
TEST(SessionUsage, TheEstimateIsThatOfTheResumedMessages) {
  const auto at = std::chrono::system_clock::now();
  const auto message = [&](Message m) { return SessionEvent::message(std::move(m), at); };
  const auto compact = [](std::optional<std::vector<Message>> messages) {
    SessionEvent e;
    e.type = SessionEvent::Kind::compact;
    e.compactMessages = std::move(messages);
    return e;
  };
  // Eighty characters are worth 20 tokens, so counting the unsigned thinking by mistake would
  // change the estimate clearly.
  const Message thinking{Role::assistant, {ThinkingBlock{std::string(80, 't'), std::nullopt}}};
  const Message signedThinking{Role::assistant, {ThinkingBlock{std::string(80, 't'), "sig"}, TextBlock{"ok"}}};
  const Message callAndText{Role::assistant, {TextBlock{"running"}, ToolUseBlock{"a", "Bash", JSONObject{{"c", 1}}},
                                              ToolUseBlock{"b", "Read", JSONObject{}}}};
  // The texts with a line break of two characters, Korean syllables and a combining accent check
  // that both sides count in the same unit.
  const std::vector<std::vector<SessionEvent>> cases = {
      {},
      {message(user("hello \r\n world"))},
      {message(user("question")), message(thinking)},
      {message(user("question")), message(signedThinking)},
      {message(user("question")), message(callAndText)},
      {message(user("question")), message(callAndText), message(result("a")), message(result("b"))},
      {message(user(std::string(400, 'x'))), compact(std::vector{user("summary"), callAndText})},
      {message(user(std::string(400, 'x'))), compact(std::nullopt), message(user("after"))},
      {message(callAndText), compact(std::vector{user("summary")}), message(user("after")), message(thinking)},
      {message(user("\xED\x95\x9C\xEA\xB8\x80 e\xCC\x81")), message(Message{Role::user, {ImageBlock{}}})},
  };
  // The expected value is computed by the resume path itself, so a change to what resumedMessages
  // keeps must be matched in SessionUsage::of.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(SessionUsage::of(cases[i]).contextTokens, c::estimatedTokens(resumedMessages(cases[i]))) << "case " << i;
  }
}

}  // namespace
}  // namespace quv
