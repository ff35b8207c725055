#include "engine/providers/anthropic_provider.h"

#include <gtest/gtest.h>

#include "engine/providers/anthropic_stream_parser.h"
#include "provider_test_support.h"
#include "support/fake_anthropic.h"

namespace quv {
namespace {

using test::FakeAnthropicStream;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every line through the parser; the events, then finish()'s when the stream is complete.
std::expected<std::vector<ProviderEvent>, ModelError> parseAll(const std::string& stream) {
  AnthropicStreamParser parser;
  std::vector<ProviderEvent> all;
  for (const auto& line : splitLines(stream)) {
    auto events = parser.consume(line);
    if (!events) return std::unexpected(events.error());
    all.insert(all.end(), events->begin(), events->end());
    if (parser.done()) break;
  }
  if (parser.complete()) {
    auto closing = parser.finish();
    all.insert(all.end(), closing.begin(), closing.end());
  }
  return all;
}

AnthropicProvider provider(AnthropicProvider::Auth auth = AnthropicProvider::Auth::apiKey("sk-test"),
                           bool caching = true, std::vector<std::string> betas = {}) {
  return AnthropicProvider("https://api.example.test/", std::move(auth), caching, std::move(betas),
                           std::make_shared<test::ScriptedLineTransport>());
}

JSONValue schema() {
  return JSONObject{{"type", "object"},
                    {"properties", JSONObject{{"path", JSONObject{{"type", "string"}}}}},
                    {"required", JSONArray{"path"}}};
}

TEST(AnthropicRequest, GoldenBodyWithEveryBlockKind) {
  ModelRequest request;
  request.model = "claude-test";
  request.system = "Be brief. See https://example.test/a/b";
  request.tools = {{"Read", "Reads a file", schema()}};
  request.temperature = 0.0;
  request.reasoning = Reasoning(false, "high");  // never sent
  request.messages = {
      {Role::user, {TextBlock{"look"}, ImageBlock{"image/png", "iVBORw0K"}}},
      {Role::assistant,
       {ThinkingBlock{"hmm", "sig=="}, ThinkingBlock{"dropped", std::nullopt}, RedactedThinkingBlock{"opaque"},
        TextBlock{""}, TextBlock{"reading"}, ToolUseBlock{"toolu_1", "Read", JSONObject{{"path", "/a"}}},
        ToolUseBlock{"toolu_2", "Read", JSONArray{1, 2}}}},
      {Role::user, {ToolResultBlock{"toolu_1", "data", false}, ToolResultBlock{"toolu_2", "nope", true}}},
      {Role::user, {TextBlock{""}, ThinkingBlock{"x", std::nullopt}}},  // nothing left: message dropped
      {Role::user, {TextBlock{"again"}}},                               // same role again: not merged
  };
  EXPECT_EQ(
      provider().body(request).jsonString(),
      R"({"cache_control":{"type":"ephemeral"},"max_tokens":64000,"messages":[)"
      R"({"content":[{"text":"look","type":"text"},{"source":{"data":"iVBORw0K","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"},)"
      R"({"content":[{"signature":"sig==","thinking":"hmm","type":"thinking"},{"data":"opaque","type":"redacted_thinking"},)"
      R"({"text":"reading","type":"text"},{"id":"toolu_1","input":{"path":"/a"},"name":"Read","type":"tool_use"},)"
      R"({"id":"toolu_2","input":{},"name":"Read","type":"tool_use"}],"role":"assistant"},)"
      R"({"content":[{"content":"data","tool_use_id":"toolu_1","type":"tool_result"},)"
      R"({"content":"nope","is_error":true,"tool_use_id":"toolu_2","type":"tool_result"}],"role":"user"},)"
      R"({"content":[{"text":"again","type":"text"}],"role":"user"}],)"
      R"("model":"claude-test","stream":true,"system":"Be brief. See https://example.test/a/b","temperature":0,)"
      R"("tools":[{"description":"Reads a file","input_schema":{"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"},"name":"Read"}]})");
}

TEST(AnthropicRequest, MinimalBodyWithoutCaching) {
  ModelRequest request;
  request.model = "m";
  request.system = "";
  request.maxTokens = 10;
  EXPECT_EQ(provider(AnthropicProvider::Auth::none(), false).body(request).jsonString(),
            R"({"max_tokens":10,"messages":[],"model":"m","stream":true})");
}

TEST(AnthropicRequest, HeadersByAuthAndBetas) {
  struct Case {
    AnthropicProvider::Auth auth;
    std::vector<std::string> betas;
    test::HeaderList expected;  // after the three fixed headers
  };
  const std::vector<Case> cases = {
      {AnthropicProvider::Auth::apiKey("sk-1"), {}, {{"x-api-key", "sk-1"}}},
      {AnthropicProvider::Auth::apiKey(""), {}, {}},
      {AnthropicProvider::Auth::none(), {"a-1", "b-2"}, {{"anthropic-beta", "a-1,b-2"}}},
      {AnthropicProvider::Auth::bearer("tok"), {"one"}, {{"Authorization", "Bearer tok"}, {"anthropic-beta", "one"}}},
      {AnthropicProvider::Auth::bearer(""), {}, {}},
  };
  for (const auto& c : cases) {
    HTTPRequest http = provider(c.auth, true, c.betas).makeURLRequest(ModelRequest{});
    test::HeaderList expected = {
        {"Content-Type", "application/json"}, {"Accept", "text/event-stream"}, {"anthropic-version", "2023-06-01"}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(http.headers, expected);
    EXPECT_EQ(http.method, "POST");
    EXPECT_EQ(http.url, "https://api.example.test/v1/messages");
  }
  AnthropicProvider withPath("http://127.0.0.1:9/proxy/anthropic", AnthropicProvider::Auth::none(), false, {},
                             std::make_shared<test::ScriptedLineTransport>());
  EXPECT_EQ(withPath.makeURLRequest(ModelRequest{}).url, "http://127.0.0.1:9/proxy/anthropic/v1/messages");
}

TEST(AnthropicParser, RecordedStreamGivesExactEvents) {
  FakeAnthropicStream stream;
  stream.messageStart(10, 1, 5, 100)
      .ping()
      .comment("keep-alive")
      .thinkingBlock(0, {"Let me ", "think."}, "EqQBCkgg")
      .textBlock(1, {"Hello", "", " world"})
      .toolUseBlock(2, "toolu_01", "Read", {"{\"pa", "th\": \"/a\"}"})
      .messageDelta("tool_use", 57)
      .messageStop();
  auto events = parseAll(stream.text());
  ASSERT_TRUE(events.has_value());
  const std::vector<ProviderEvent> expected = {
      ProviderEvent::thinkingDelta("Let me "),
      ProviderEvent::thinkingDelta("think."),
      ProviderEvent::block(ThinkingBlock{"Let me think.", "EqQBCkgg"}),
      ProviderEvent::textDelta("Hello"),
      ProviderEvent::textDelta(" world"),
      ProviderEvent::block(TextBlock{"Hello world"}),
      ProviderEvent::block(ToolUseBlock{"toolu_01", "Read", JSONObject{{"path", "/a"}}}),
      ProviderEvent::usage(Usage{115, 57, std::nullopt, 100, 5}),
      ProviderEvent::finished("tool_use"),
  };
  EXPECT_EQ(*events, expected);
}

TEST(AnthropicParser, ClosedBlocksByKind) {
  struct Case {
    std::string name;
    FakeAnthropicStream stream;
    std::vector<ProviderEvent> blocks;
  };
  std::vector<Case> cases;
  cases.push_back({"text carried by the start only",
                   FakeAnthropicStream().textBlock(0, {}, "preset"),
                   {ProviderEvent::block(TextBlock{"preset"})}});
  cases.push_back({"empty text", FakeAnthropicStream().textBlock(0, {}), {}});
  cases.push_back({"thinking without signature",
                   FakeAnthropicStream().thinkingBlock(0, {"a"}, std::nullopt),
                   {ProviderEvent::thinkingDelta("a"), ProviderEvent::block(ThinkingBlock{"a", std::nullopt})}});
  cases.push_back({"signature in two deltas",
                   FakeAnthropicStream()
                       .blockStart(0, R"({"type":"thinking","thinking":"","signature":"ab"})")
                       .delta(0, R"({"type":"signature_delta","signature":"cd"})")
                       .delta(0, R"({"type":"signature_delta","signature":"ef"})")
                       .blockStop(0),
                   {ProviderEvent::block(ThinkingBlock{"", "abcdef"})}});
  cases.push_back({"redacted",
                   FakeAnthropicStream().redactedBlock(3, "xyz"),
                   {ProviderEvent::block(RedactedThinkingBlock{"xyz"})}});
  cases.push_back({"empty tool input",
                   FakeAnthropicStream().toolUseBlock(0, "t", "n", {}),
                   {ProviderEvent::block(ToolUseBlock{"t", "n", JSONObject{}})}});
  cases.push_back({"array tool input",
                   FakeAnthropicStream().toolUseBlock(0, "t", "n", {"[1,", "2]"}),
                   {ProviderEvent::block(ToolUseBlock{"t", "n", JSONArray{1, 2}})}});
  cases.push_back({"unfinished tool input",
                   FakeAnthropicStream().toolUseBlock(0, "t", "n", {"{\"a\":"}),
                   {ProviderEvent::block(ToolUseBlock{"t", "n", JSONValue("{\"a\":")})}});
  cases.push_back({"unknown block kind and mismatched delta",
                   FakeAnthropicStream()
                       .blockStart(0, R"({"type":"server_tool_use","id":"x"})")
                       .delta(0, R"({"type":"text_delta","text":"lost"})")
                       .blockStop(0),
                   {}});
  for (auto& c : cases) {
    c.stream.messageDelta("end_turn", 2);
    auto events = parseAll(FakeAnthropicStream().messageStart(0).text() + c.stream.text());
    ASSERT_TRUE(events.has_value()) << c.name;
    std::vector<ProviderEvent> expected = c.blocks;
    expected.push_back(ProviderEvent::usage(Usage{0, 2, std::nullopt, 0, 0}));
    expected.push_back(ProviderEvent::finished("end_turn"));
    EXPECT_EQ(*events, expected) << c.name;
  }
}

// An answer's events before its message_start, and events for a block that was never started, break the
// protocol: the stream fails with an invalid response instead of ending with an empty answer.
TEST(AnthropicParser, ProtocolBreaksAreInvalidResponses) {
  const std::string text = R"({"type":"text_delta","text":"a"})";
  const std::pair<FakeAnthropicStream, std::string> cases[] = {
      {FakeAnthropicStream().textBlock(0, {"a"}).messageDelta("end_turn", 1).messageStop(),
       "stream event before message_start: content_block_start"},
      {FakeAnthropicStream().ping().messageDelta("end_turn", 1).messageStop(),
       "stream event before message_start: message_delta"},
      {FakeAnthropicStream().messageStop(), "stream event before message_start: message_stop"},
      {FakeAnthropicStream().delta(0, text), "stream event before message_start: content_block_delta"},
      {FakeAnthropicStream().messageStart(1).delta(0, text).messageStop(),
       "stream event for a content block that was never started: 0"},
      {FakeAnthropicStream().messageStart(1).textBlock(0, {"a"}).delta(0, text),
       "stream event for a content block that was never started: 0"},
      {FakeAnthropicStream().messageStart(1).delta(2, R"({"type":"input_json_delta","partial_json":"{"})"),
       "stream event for a content block that was never started: 2"},
      {FakeAnthropicStream().messageStart(1).blockStop(9), "stream event for a content block that was never started: 9"},
  };
  for (const auto& [stream, message] : cases) {
    auto events = parseAll(stream.text());
    ASSERT_FALSE(events.has_value()) << message;
    EXPECT_EQ(events.error(), ModelError(ProviderError::invalidResponse(message)));
  }
}

// The usual text and thinking deltas are read without a full parse; every payload must give what the full
// parse gives, which the same payload with a blank after its first brace is always read by.
TEST(AnthropicParser, DeltaPayloadsGiveWhatTheFullParseGives) {
  auto delta = [](std::string_view index, std::string_view kind, std::string_view field, std::string_view text) {
    return R"({"type":"content_block_delta","index":)" + std::string(index) + R"(,"delta":{"type":")" +
           std::string(kind) + R"(",")" + std::string(field) + R"(":")" + std::string(text) + R"("}})";
  };
  auto text = [&](std::string_view body) { return delta("0", "text_delta", "text", body); };
  const std::vector<test::LineCase> cases = {
      {text("plain words"), {{ProviderEvent::textDelta("plain words")}}},
      {text(R"(q\"b\\s\/n\nt\tr\rb\bf\f.)"), {{ProviderEvent::textDelta("q\"b\\s/n\nt\tr\rb\bf\f.")}}},
      {text("\xC3\xBC" "ber \xE5\x9E\x8B \xE2\x86\xAF"), {{ProviderEvent::textDelta("\xC3\xBC" "ber \xE5\x9E\x8B \xE2\x86\xAF")}}},
      {text(R"(caf\u00e9 \ud83d\ude00)"), {{ProviderEvent::textDelta("caf\xC3\xA9 \xF0\x9F\x98\x80")}}},
      {delta("1", "thinking_delta", "thinking", R"(hm\n)"), {{ProviderEvent::thinkingDelta("hm\n")}}},
      // A piece for a block of the other kind, an empty piece; a block never opened is a protocol error.
      {delta("1", "text_delta", "text", "lost"), {{}}},
      {delta("0", "thinking_delta", "thinking", "lost"), {{}}},
      {text(""), {{}}},
      {delta("7", "text_delta", "text", "nowhere"), std::nullopt},
      {delta("123456789012345678", "text_delta", "text", "nowhere"), std::nullopt},
      // Forms the short reading leaves to the full parse.
      {delta("0.0", "text_delta", "text", "whole"), {{ProviderEvent::textDelta("whole")}}},
      {R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a","text":"b"}})",
       {{ProviderEvent::textDelta("b")}}},
      {text("x").insert(text("x").size() - 1, R"(,"extra":[1])"), {{ProviderEvent::textDelta("x")}}},
      // Not JSON at all.
      {text("raw\ttab"), std::nullopt},
      {text(R"(bad \x escape)"), std::nullopt},
      {text("bad \xFF byte"), std::nullopt},
      {text("unclosed\\"), std::nullopt},
      {delta("01", "text_delta", "text", "leading zero"), std::nullopt},
      {text("trailing") + "x", std::nullopt},
      {text("brace") + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    for (const std::string& payload : {c.line, test::fullParseForm(c.line)}) {
      AnthropicStreamParser parser;
      ASSERT_TRUE(parser.consume(R"(data: {"type":"message_start","message":{}})"));
      ASSERT_TRUE(parser.consume(R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"));
      ASSERT_TRUE(parser.consume(R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"thinking","thinking":""}})"));
      auto events = parser.consume("data: " + payload);
      ASSERT_EQ(events.has_value(), c.events.has_value()) << payload;
      if (events) {
        EXPECT_EQ(*events, *c.events) << payload;
      }
    }
  }
}

TEST(AnthropicParser, FinishClosesOpenBlocksByIndexOnce) {
  AnthropicStreamParser parser;
  for (std::string line :
       {R"(data: {"type":"message_start","message":{}})",
        R"(data: {"type":"content_block_start","index":2,"content_block":{"type":"text","text":"two"}})",
        R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":"zero"}})",
        R"(data: {"type":"message_delta","delta":{"stop_reason":"max_tokens"},"usage":{"output_tokens":1.5}})"}) {
    ASSERT_TRUE(parser.consume(line).has_value());
  }
  EXPECT_TRUE(parser.complete());
  EXPECT_FALSE(parser.hasOutput());  // text at a block's start is not output
  EXPECT_EQ(parser.finish(),
            (std::vector<ProviderEvent>{ProviderEvent::block(TextBlock{"zero"}), ProviderEvent::block(TextBlock{"two"}),
                                        ProviderEvent::usage(Usage{}), ProviderEvent::finished("max_tokens")}));
  EXPECT_TRUE(parser.finish().empty());
}

TEST(AnthropicParser, LinesThatAreNotEventsAndBadPayloads) {
  AnthropicStreamParser parser;
  for (std::string line : {"event: message_start", "", ": comment", "  ", "data: [1,2]", R"(data: {"kind":"x"})",
                           R"(data: {"type":"ping"})", "id: 7"}) {
    auto events = parser.consume(line);
    ASSERT_TRUE(events.has_value()) << line;
    EXPECT_TRUE(events->empty()) << line;
  }
  EXPECT_FALSE(parser.complete());

  const std::string longWord(250, 'x');
  struct Case {
    std::string line;
    ModelError error;
  };
  const std::vector<Case> cases = {
      {"data: hello", ProviderError::invalidResponse("unreadable stream event: hello")},
      {"\tdata:  " + longWord + " ",
       ProviderError::invalidResponse("unreadable stream event: " + longWord.substr(0, 200))},
      {R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       ProviderError::api("overloaded_error", "Overloaded")},
      {R"(data: {"type":"error","error":"boom"})", ProviderError::api("error", "provider error")},
  };
  for (const auto& c : cases) {
    auto events = AnthropicStreamParser().consume(c.line);
    ASSERT_FALSE(events.has_value()) << c.line;
    EXPECT_EQ(events.error(), c.error) << c.line;
  }
}

TEST(AnthropicParser, UsageReplacedByMessageStartAndDelta) {
  auto events = parseAll(FakeAnthropicStream()
                             .messageStart(1, 1)
                             .event("message_start", R"({"type":"message_start","message":{"usage":[]}})")
                             .messageDelta(std::nullopt, 9)
                             .messageStop()
                             .text());
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(*events, (std::vector<ProviderEvent>{ProviderEvent::usage(Usage{0, 9, std::nullopt, 0, 0}),
                                                 ProviderEvent::finished()}));
}

}  // namespace
}  // namespace quv
