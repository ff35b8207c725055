/*
 * Checks the Ollama adapter in both directions: the body, URL and headers built from a
 * ModelRequest, and the events read back from a stream of JSON lines. Request tests compare whole
 * strings, so a changed, added or reordered member fails them. Parser tests feed lines to
 * consume(), which gives deltas as they arrive, and then call finish(), which gives the gathered
 * blocks, the usage and the finish event. parseAll runs those calls in order for whole streams;
 * tests about single lines drive the parser themselves.
 */
#include "engine/providers/ollama_provider.h"

#include <gtest/gtest.h>

#include "engine/providers/ollama_stream_parser.h"
#include "provider_test_support.h"
#include "support/fake_ollama.h"

namespace quv {
namespace {

using test::FakeOllamaStream;

// Reads a whole stream in the order the parser needs: consume() until done(), then finish() if the
// stream came to its end. A stream that stops early returns its deltas without blocks or a finish
// event. After a failed line the earlier events are dropped and completeOut keeps its old value.
std::expected<std::vector<ProviderEvent>, ModelError> parseAll(const std::vector<std::string>& lines,
                                                               bool* completeOut = nullptr) {
  OllamaStreamParser parser;
  std::vector<ProviderEvent> all;
  for (const auto& line : lines) {
    auto events = parser.consume(std::string_view(line).substr(0, line.size() - (line.ends_with('\n') ? 1 : 0)));
    if (!events) return std::unexpected(events.error());
    all.insert(all.end(), events->begin(), events->end());
    if (parser.done()) break;
  }
  if (completeOut) *completeOut = parser.complete();
  if (parser.complete()) {
    auto closing = parser.finish();
    all.insert(all.end(), closing.begin(), closing.end());
  }
  return all;
}

// User texts are joined with a newline, assistant texts with nothing. Thinking is left out, so a
// turn of thinking alone is sent with empty content. Tool results become messages of their own
// ahead of the text of their turn, even when the text stood between them. tool_name is found
// through the earlier call with the same id: c1 gives Read, while zz matches no call and gets no
// name.
TEST(OllamaRequest, GoldenBodyWithToolsImagesAndResults) {
  ModelRequest request;
  request.model = "llama-test";
  request.system = "sys";
  request.maxTokens = 100;
  request.temperature = 0.25;
  request.reasoning = Reasoning(false, "medium");
  request.tools = {{"Read", "Reads", JSONObject{{"type", "object"}}}};
  // Tool input that is no object, like the string given to c2, is sent as empty arguments; the
  // failed result zz gets "Error: " before its text.
  request.messages = {
      {Role::user, {TextBlock{"a"}, ImageBlock{"image/png", "AAAA"}, TextBlock{"b"}}},
      {Role::assistant,
       {ThinkingBlock{"t", "s"}, TextBlock{"x"}, TextBlock{"y"}, ToolUseBlock{"c1", "Read", JSONObject{{"p", 1}}},
        ToolUseBlock{"c2", "Glob", JSONValue("text")}}},
      {Role::user, {ToolResultBlock{"c1", "out", false}, TextBlock{"next"}, ToolResultBlock{"zz", "bad", true}}},
      {Role::user, {ToolResultBlock{"c2", "only", false}}},
      {Role::assistant, {ThinkingBlock{"only", std::nullopt}}},
  };
  EXPECT_EQ(
      OllamaProvider::body(request, 8192, true).jsonString(),
      R"({"messages":[{"content":"sys","role":"system"},{"content":"a\nb","images":["AAAA"],"role":"user"},)"
      R"({"content":"xy","role":"assistant","tool_calls":[{"function":{"arguments":{"p":1},"name":"Read"},"id":"c1"},)"
      R"({"function":{"arguments":{},"name":"Glob"},"id":"c2"}]},)"
      R"({"content":"out","role":"tool","tool_call_id":"c1","tool_name":"Read"},)"
      R"({"content":"Error: bad","role":"tool","tool_call_id":"zz"},{"content":"next","role":"user"},)"
      R"({"content":"only","role":"tool","tool_call_id":"c2","tool_name":"Glob"},)"
      R"({"content":"","role":"assistant"}],"model":"llama-test",)"
      R"("options":{"num_ctx":8192,"num_predict":100,"temperature":0.25},"stream":true,"think":"medium",)"
      R"("tools":[{"function":{"description":"Reads","name":"Read","parameters":{"type":"object"}},"type":"function"}]})");
}

// Covers what is left out of a body. A context size of 0 or -4 counts as not given, and with no
// other option set the options member goes too. Default reasoning sends no think member, but
// reasoning switched off has to send false.
TEST(OllamaRequest, OptionsThinkAndHeaders) {
  ModelRequest request;
  request.model = "m";
  struct Case {
    Reasoning reasoning;
    std::optional<std::int64_t> numCtx;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Reasoning(), 0, R"({"messages":[],"model":"m","stream":true})"},
      {Reasoning(), -4, R"({"messages":[],"model":"m","stream":true})"},
      {Reasoning(true, std::nullopt), std::nullopt, R"({"messages":[],"model":"m","stream":true,"think":false})"},
  };
  for (const auto& c : cases) {
    request.reasoning = c.reasoning;
    EXPECT_EQ(OllamaProvider::body(request, c.numCtx, true).jsonString(), c.expected);
  }
  auto transport = std::make_shared<test::ScriptedLineTransport>();
  HTTPRequest http =
      OllamaProvider("http://127.0.0.1:11434/base", "", std::nullopt, transport).makeURLRequest(request, true);
  EXPECT_EQ(http.url, "http://127.0.0.1:11434/base/api/chat");
  EXPECT_EQ(http.headers, (test::HeaderList{{"Content-Type", "application/json"}}));
  http = OllamaProvider("http://h/", "k", std::nullopt, transport).makeURLRequest(request, true);
  EXPECT_EQ(http.url, "http://h/api/chat");
  EXPECT_EQ(http.headers, (test::HeaderList{{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}}));
}

// Within one line thinking comes ahead of text, and blocks wait for finish(). A call without an id
// is named by its place among the calls of the stream: Read is call_0, Glob keeps its own id but
// still takes place 1, so Bash is call_2. The entry 7 is no object, yet it becomes call_3 with no
// name and empty arguments.
TEST(OllamaParser, RecordedStreamGivesExactEvents) {
  FakeOllamaStream stream;
  stream.thinking("Hmm")
      .content("Hi")
      .raw(R"({"message":{"thinking":"!","content":" there"},"done":false})")
      .toolCalls(
          R"([{"function":{"name":"Read","arguments":{"path":"/a"}}},{"id":"own","function":{"name":"Glob","arguments":"{\"p\":1}"}}])")
      .toolCalls(R"([{"function":{"name":"Bash","arguments":"ls -l"}},7])")
      .done("stop", 26, 259);
  auto events = parseAll(stream.lines());
  ASSERT_TRUE(events.has_value());
  // Arguments sent as a string are parsed if they hold JSON, as for Glob, and otherwise kept as
  // that string, as for Bash. The calls turn the finish reason into tool_calls although the stream
  // ended with stop.
  const std::vector<ProviderEvent> expected = {
      ProviderEvent::thinkingDelta("Hmm"),
      ProviderEvent::textDelta("Hi"),
      ProviderEvent::thinkingDelta("!"),
      ProviderEvent::textDelta(" there"),
      ProviderEvent::block(ThinkingBlock{"Hmm!", std::nullopt}),
      ProviderEvent::block(TextBlock{"Hi there"}),
      ProviderEvent::block(ToolUseBlock{"call_0", "Read", JSONObject{{"path", "/a"}}}),
      ProviderEvent::block(ToolUseBlock{"own", "Glob", JSONObject{{"p", 1}}}),
      ProviderEvent::block(ToolUseBlock{"call_2", "Bash", JSONValue("ls -l")}),
      ProviderEvent::block(ToolUseBlock{"call_3", "", JSONObject{}}),
      ProviderEvent::usage(Usage{26, 259, std::nullopt, 0, 0}),
      ProviderEvent::finished("tool_calls"),
  };
  EXPECT_EQ(*events, expected);
}

// Lines with nothing to report succeed without events: blanks, JSON that is no object, an error
// that is no string, an end flag that is no boolean. One parser reads them in a row, so done()
// afterwards shows that the string "true" ended nothing.
TEST(OllamaParser, LinesAndEndings) {
  const std::vector<std::string> quiet = {"   ", "42", "{}", R"({"error":7,"message":{"content":""}})",
                                          R"({"done":"true"})"};
  OllamaStreamParser parser;
  for (const auto& line : quiet) {
    auto events = parser.consume(line);
    ASSERT_TRUE(events.has_value()) << line;
    EXPECT_TRUE(events->empty()) << line;
  }
  EXPECT_FALSE(parser.done());
  EXPECT_EQ(parser.consume(R"({"error":7,"message":{"content":"go"}})").value(),
            (std::vector<ProviderEvent>{ProviderEvent::textDelta("go")}));

  EXPECT_EQ(OllamaStreamParser().consume("not json").error(),
            ModelError(ProviderError::invalidResponse("unreadable stream line: not json")));
  EXPECT_EQ(OllamaStreamParser().consume(R"({"error":"model 'x' not found"})").error(),
            ModelError(ProviderError::api("ollama_error", "model 'x' not found")));

  bool complete = true;
  // A token count that is not whole, 1.5, is read as 0 while the 3 beside it is kept. An end
  // without done_reason gives a finish event without a reason.
  auto events = parseAll(
      {R"({"message":{"content":"a"},"done":false})", R"({"done":true,"prompt_eval_count":1.5,"eval_count":3})"},
      &complete);
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(*events, (std::vector<ProviderEvent>{ProviderEvent::textDelta("a"), ProviderEvent::block(TextBlock{"a"}),
                                                 ProviderEvent::usage(Usage{0, 3, std::nullopt, 0, 0}),
                                                 ProviderEvent::finished()}));
  ASSERT_TRUE(parseAll({R"({"message":{"content":"a"},"done":"yes"})"}, &complete).has_value());
  EXPECT_FALSE(complete);
}

// The usual lines are read without a full parse; every line must give what the full parse gives, which the
// same line with a blank after its first brace is always read by.
TEST(OllamaParser, UsualLinesGiveWhatTheFullParseGives) {
  auto chunk = [](std::string_view model, std::string_view message) {
    return R"({"model":)" + std::string(model) + R"(,"created_at":"2026-12-16T04:30:12Z","message":)" +
           std::string(message) + R"(,"done":false})";
  };
  // The text goes in unescaped, so escapes written in a raw string are JSON escapes that the
  // parser has to decode.
  auto content = [&](std::string_view text) {
    return chunk(R"("m")", R"({"role":"assistant","content":")" + std::string(text) + R"("})");
  };
  // std::nullopt marks a line that has to fail. Some literals are split after a \x escape because
  // it would otherwise swallow the hex digits that follow, as in "\xBC" "ber". Of two content
  // members the last one counts.
  const std::vector<test::LineCase> cases = {
      {content("plain"), {{ProviderEvent::textDelta("plain")}}},
      {content(R"(q\"b\\n\n\u00e9)"), {{ProviderEvent::textDelta("q\"b\\n\n\xC3\xA9")}}},
      {content("\xE5\x9E\x8B \xE2\x86\xAF"), {{ProviderEvent::textDelta("\xE5\x9E\x8B \xE2\x86\xAF")}}},
      {content(""), {{}}},
      // Long pieces, so escapes, wide characters and the closing quote fall inside and across sixteen-byte runs.
      {content(R"(0123456789abcdefghij\nklmno \"quoted\" \\path\t0123456789 tail)"),
       {{ProviderEvent::textDelta("0123456789abcdefghij\nklmno \"quoted\" \\path\t0123456789 tail")}}},
      {content("\xC3\xBC" "ber 0123456789 \xE5\x9E\x8B abcdefghijklmnop\\n\xE2\x86\xAF 0123456789abcdef"),
       {{ProviderEvent::textDelta("\xC3\xBC" "ber 0123456789 \xE5\x9E\x8B abcdefghijklmnop\n\xE2\x86\xAF 0123456789abcdef")}}},
      {content("0123456789abcdefghijklmnopqrstuvwxyz0123456789"),
       {{ProviderEvent::textDelta("0123456789abcdefghijklmnopqrstuvwxyz0123456789")}}},
      {chunk(R"("m")", R"({"role":"assistant","content":"","thinking":"hm\t"})"), {{ProviderEvent::thinkingDelta("hm\t")}}},
      {chunk(R"("m")", R"({"role":"assistant","content":"a\n","thinking":"b\n"})"),
       {{ProviderEvent::thinkingDelta("b\n"), ProviderEvent::textDelta("a\n")}}},
      // Forms the short reading leaves to the full parse.
      {chunk(R"("m\"x")", R"({"role":"assistant","content":"escaped model"})"), {{ProviderEvent::textDelta("escaped model")}}},
      {chunk("7", R"({"role":"assistant","content":"numeric model"})"), {{ProviderEvent::textDelta("numeric model")}}},
      {chunk(R"("m")", R"({"role":"user","content":"any role"})"), {{ProviderEvent::textDelta("any role")}}},
      {chunk(R"("m")", R"({"role":"assistant","content":"a","content":"b"})"), {{ProviderEvent::textDelta("b")}}},
      // Not JSON at all.
      {content("raw\x01" "control"), std::nullopt},
      {content("bad \xFF byte"), std::nullopt},
      {content("0123456789abcdefghij\x1F" "0123456789abcdefghij"), std::nullopt},
      {content("0123456789abcdefgh\xE5\x9E 0123456789abcdefghij"), std::nullopt},
      {content("0123456789abcdefghijklmnopq\\x escape 0123456789"), std::nullopt},
      {chunk(R"("m)", R"({"role":"assistant","content":"unclosed model"})"), std::nullopt},
      {content("trailing") + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new parser for each form keeps earlier text out of the result. Both forms are held against
    // the same written events, so a mistake shared by the two readings shows as well.
    for (const std::string& line : {c.line, test::fullParseForm(c.line)}) {
      auto events = OllamaStreamParser().consume(line);
      ASSERT_EQ(events.has_value(), c.events.has_value()) << line;
      if (events) {
        EXPECT_EQ(*events, *c.events) << line;
      }
    }
  }
}

// Empty content is enough to count as a message, so this end is accepted, but it gives no text
// block. The usage event comes even though the stream gave no counts. A second finish() repeats
// nothing.
TEST(OllamaParser, FinishOnce) {
  OllamaStreamParser parser;
  ASSERT_TRUE(parser.consume(R"({"message":{"role":"assistant","content":""},"done":true,"done_reason":"length"})"));
  EXPECT_EQ(parser.finish(),
            (std::vector<ProviderEvent>{ProviderEvent::usage(Usage{}), ProviderEvent::finished("length")}));
  EXPECT_TRUE(parser.finish().empty());
}

// An end without any message is no answer: the stream fails with an invalid response.
TEST(OllamaParser, AnEndBeforeAnyMessageIsAProtocolError) {
  OllamaStreamParser parser;
  auto events = parser.consume(R"({"done":true,"done_reason":"stop"})");
  ASSERT_FALSE(events.has_value());
  EXPECT_EQ(events.error(), ModelError(ProviderError::invalidResponse("stream ended before any message")));
  OllamaStreamParser after;
  ASSERT_TRUE(after.consume(R"({"model":"m","message":{"role":"assistant","content":"a"},"done":false})"));
  EXPECT_TRUE(after.consume(R"({"done":true,"done_reason":"stop"})"));
}

}  // namespace
}  // namespace quv
