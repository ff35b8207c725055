/*
 * Checks the adapter for OpenAI-style chat completions: the request it builds, and the events its
 * parser makes of a "data:" stream. consume() gives text, thinking and usage as they arrive, while
 * tool call fragments are gathered silently and come out as blocks from finish(). Much of the code
 * is about state that outlives a line: which call a fragment belongs to, whether the stream is
 * complete or cut, and what a failed line may leave behind. The longest test feeds the same chunks
 * to two parsers, one kept off the direct scan, and compares them after each line.
 */
#include "engine/providers/openai_provider.h"

#include <gtest/gtest.h>

#include "engine/providers/openai_chunk_line.h"
#include "engine/providers/openai_stream_parser.h"
#include "provider_test_support.h"
#include "support/fake_openai.h"

namespace quv {
namespace {

using test::FakeOpenAIStream;

// What a stream gave and how it ended. complete and cut can both be true, when the end came but a
// tool call was left broken; events then holds no closing blocks.
struct Parsed {
  std::vector<ProviderEvent> events;
  bool complete = false;
  bool cut = false;
};

// Splits each string into lines, since one event may hold several, and passes blank separator
// lines on as empty lines. With "data: {}\n\n" the parser gets "data: {}", then "", and start
// reaches 10, the size, which ends the loop. finish() runs for a stream that is complete and not
// cut; a failed line drops the events gathered so far.
std::expected<Parsed, ModelError> parseAll(const std::vector<std::string>& chunks) {
  OpenAIStreamParser parser;
  Parsed out;
  for (const auto& chunk : chunks) {
    std::size_t start = 0;
    while (start < chunk.size()) {
      std::size_t end = chunk.find('\n', start);
      // A last line without a newline is still read. Without this, start = end + 1 would wrap
      // round to 0 and the loop would not end.
      if (end == std::string::npos) end = chunk.size();
      auto events = parser.consume(std::string_view(chunk).substr(start, end - start));
      if (!events) return std::unexpected(events.error());
      out.events.insert(out.events.end(), events->begin(), events->end());
      start = end + 1;
    }
    // Looked at after a whole string, so lines that follow the end marker in the same string still
    // reach the parser.
    if (parser.done()) break;
  }
  out.complete = parser.complete();
  out.cut = parser.cut();
  if (out.complete && !out.cut) {
    auto closing = parser.finish();
    out.events.insert(out.events.end(), closing.begin(), closing.end());
  }
  return out;
}

JSONValue schema() { return JSONObject{{"type", "object"}, {"properties", JSONObject{}}, {"required", JSONArray{}}}; }

// Plain user texts are joined with a newline, but a turn with an image becomes a list of parts
// with the image as a data URL. Assistant texts are joined with nothing, and thinking is left out,
// so a turn of thinking alone has null content. Tool input is sent as JSON text inside a string,
// "[1]" for the array. A user turn is split around its tool results and keeps its order: before,
// the two results, after.
TEST(OpenAIRequest, GoldenBodyWithToolsImagesAndResults) {
  ModelRequest request;
  request.model = "gpt-test";
  request.system = "sys";
  request.maxTokens = 512;
  request.temperature = 0.5;
  request.reasoning = Reasoning(false, "high");
  request.tools = {{"Bash", "Runs a command", schema()}};
  request.messages = {
      {Role::user, {TextBlock{"a"}, TextBlock{"b"}}},
      {Role::user, {TextBlock{"see"}, ImageBlock{"image/jpeg", "/9j/"}}},
      {Role::assistant,
       {ThinkingBlock{"x", "s"}, TextBlock{"one"}, TextBlock{"two"}, ToolUseBlock{"c1", "Bash", JSONObject{}},
        ToolUseBlock{"c2", "Bash", JSONArray{1}}}},
      {Role::user,
       {TextBlock{"before"}, ToolResultBlock{"c1", "out", false}, ToolResultBlock{"c2", "bad", true},
        TextBlock{"after"}}},
      {Role::assistant, {ThinkingBlock{"only", std::nullopt}}},
  };
  EXPECT_EQ(
      OpenAICompatibleProvider::body(request, true).jsonString(),
      R"({"max_tokens":512,"messages":[{"content":"sys","role":"system"},{"content":"a\nb","role":"user"},)"
      R"({"content":[{"text":"see","type":"text"},{"image_url":{"url":"data:image/jpeg;base64,/9j/"},"type":"image_url"}],"role":"user"},)"
      R"({"content":"onetwo","role":"assistant","tool_calls":[{"function":{"arguments":"{}","name":"Bash"},"id":"c1","type":"function"},)"
      R"({"function":{"arguments":"[1]","name":"Bash"},"id":"c2","type":"function"}]},)"
      R"({"content":"before","role":"user"},{"content":"out","role":"tool","tool_call_id":"c1"},)"
      R"({"content":"Error: bad","role":"tool","tool_call_id":"c2"},{"content":"after","role":"user"},)"
      R"({"content":null,"role":"assistant"}],"model":"gpt-test","reasoning_effort":"high","stream":true,)"
      R"("stream_options":{"include_usage":true},"temperature":0.5,)"
      R"("tools":[{"function":{"description":"Runs a command","name":"Bash","parameters":{"properties":{},"required":[],"type":"object"}},"type":"function"}]})");
}

// An empty system text adds no message. Reasoning switched off sends "none" even though an effort
// of "high" is set, and withReasoning = false drops the field whatever the reasoning says.
TEST(OpenAIRequest, ReasoningFieldAndHeaders) {
  ModelRequest request;
  request.model = "m";
  request.system = "";
  struct Case {
    Reasoning reasoning;
    bool withReasoning;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Reasoning(), true, R"({"messages":[],"model":"m","stream":true,"stream_options":{"include_usage":true}})"},
      {Reasoning(true, "high"), true,
       R"({"messages":[],"model":"m","reasoning_effort":"none","stream":true,"stream_options":{"include_usage":true}})"},
      {Reasoning(false, "low"), false,
       R"({"messages":[],"model":"m","stream":true,"stream_options":{"include_usage":true}})"},
  };
  for (const auto& c : cases) {
    request.reasoning = c.reasoning;
    EXPECT_EQ(OpenAICompatibleProvider::body(request, c.withReasoning).jsonString(), c.expected);
  }

  auto transport = std::make_shared<test::ScriptedLineTransport>();
  // The path is added to the base as it stands, without doubling a slash at its end. An empty key
  // is treated like a missing one: neither sends an Authorization header.
  for (auto [base, key, url, auth] :
       std::vector<std::tuple<std::string, std::optional<std::string>, std::string, bool>>{
           {"https://gw.test/v1", "sk", "https://gw.test/v1/chat/completions", true},
           {"https://gw.test/v1/", "", "https://gw.test/v1/chat/completions", false},
           {"http://127.0.0.1:1", std::nullopt, "http://127.0.0.1:1/chat/completions", false}}) {
    HTTPRequest http = OpenAICompatibleProvider(base, key, transport).makeURLRequest(request, true);
    EXPECT_EQ(http.url, url);
    test::HeaderList expected = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    if (auth) expected.emplace_back("Authorization", "Bearer sk");
    EXPECT_EQ(http.headers, expected);
  }
}

// Call 1 begins before call 0, but the blocks come in the order of their indexes. Usage is
// reported when its chunk is read, and so ahead of the blocks, which wait for finish(). The
// arguments of call_a arrive in two pieces that are no JSON by themselves and are parsed once
// joined.
TEST(OpenAIParser, RecordedStreamGivesExactEvents) {
  FakeOpenAIStream stream;
  stream.role()
      .reasoning("Think")
      .content("Hel")
      .content("lo")
      .toolCallStart(1, "call_b", "Glob")
      .toolCallStart(0, "call_a", "Read")
      .toolCallArguments(0, "{\"path\":")
      .toolCallArguments(0, "\"/a\"}")
      .toolCallArguments(1, "{}")
      .finish("tool_calls")
      .usage(120, 30, 100)
      .done();
  auto parsed = parseAll(stream.events());
  ASSERT_TRUE(parsed.has_value());
  const std::vector<ProviderEvent> expected = {
      ProviderEvent::thinkingDelta("Think"),
      ProviderEvent::textDelta("Hel"),
      ProviderEvent::textDelta("lo"),
      ProviderEvent::usage(Usage{120, 30, std::nullopt, 100, 0}),
      ProviderEvent::block(ThinkingBlock{"Think", std::nullopt}),
      ProviderEvent::block(TextBlock{"Hello"}),
      ProviderEvent::block(ToolUseBlock{"call_a", "Read", JSONObject{{"path", "/a"}}}),
      ProviderEvent::block(ToolUseBlock{"call_b", "Glob", JSONObject{}}),
      ProviderEvent::finished("tool_calls"),
  };
  EXPECT_EQ(parsed->events, expected);
}

// Fixes how fragments are put together into calls, by index, by id, or by neither. A new id at a
// known index begins another call, while the same id goes on with the one there and adds to its
// name and arguments. Blank arguments become an empty object, and text that is no JSON is kept as
// a string.
TEST(OpenAIParser, ToolCallFragments) {
  struct Case {
    std::string name;
    std::vector<std::string> deltas;
    std::vector<ToolUseBlock> calls;
  };
  // The case about made-up ids runs like this: A takes call_2 from the server. B at index 0 has no
  // id, so the next fragment at index 0 joins it, giving the name BC and the id x. Id y at index 0
  // then begins D, and z begins E. F at index 2 would be named call_2, which is taken, so it
  // becomes call_2_2.
  const std::vector<Case> cases = {
      {"the id repeated on every fragment, name joined",
       {R"({"tool_calls":[{"index":0,"id":"a","function":{"name":"Re","arguments":""}}]})",
        R"({"tool_calls":[{"index":0,"id":"a","function":{"name":"ad","arguments":"{\"x\":1}"}}]})"},
       {{"a", "Read", JSONObject{{"x", 1}}}}},
      {"another id at the same index: two calls",
       {R"({"tool_calls":[{"index":0,"id":"a","function":{"name":"Re","arguments":""}}]})",
        R"({"tool_calls":[{"index":0,"id":"b","function":{"name":"ad","arguments":"{\"x\":1}"}}]})"},
       {{"a", "Re", JSONObject{}}, {"b", "ad", JSONObject{{"x", 1}}}}},
      {"two calls without index, then index 1: three calls",
       {R"({"tool_calls":[{"id":"A","function":{"name":"A","arguments":""}}]})",
        R"({"tool_calls":[{"id":"B","function":{"name":"B","arguments":"{}"}}]})",
        R"({"tool_calls":[{"index":1,"function":{"name":"C","arguments":"{\"x\":1}"}}]})"},
       {{"A", "A", JSONObject{}}, {"B", "B", JSONObject{}}, {"call_1", "C", JSONObject{{"x", 1}}}}},
      {"index 0, then a call without index: two calls",
       {R"({"tool_calls":[{"index":0,"function":{"name":"A","arguments":"{}"}}]})",
        R"({"tool_calls":[{"function":{"name":"B","arguments":"{}"}}]})"},
       {{"call_0", "A", JSONObject{}}, {"call_1", "B", JSONObject{}}}},
      {"calls without ids never share a made-up id, nor take one the server gave",
       {R"({"tool_calls":[{"id":"call_2","function":{"name":"A","arguments":"{}"}}]})",
        R"({"tool_calls":[{"index":0,"function":{"name":"B","arguments":"{}"}}]})",
        R"({"tool_calls":[{"index":0,"id":"x","function":{"name":"C","arguments":""}}]})",
        R"({"tool_calls":[{"index":0,"id":"y","function":{"name":"D","arguments":"{}"}}]})",
        R"({"tool_calls":[{"id":"z","function":{"name":"E","arguments":"{}"}}]})",
        R"({"tool_calls":[{"index":2,"function":{"name":"F","arguments":"{}"}}]})"},
       {{"call_2", "A", JSONObject{}},
        {"x", "BC", JSONObject{}},
        {"y", "D", JSONObject{}},
        {"z", "E", JSONObject{}},
        {"call_2_2", "F", JSONObject{}}}},
      {"no index and no second id: one call under key 0",
       {R"({"tool_calls":[{"id":"a","function":{"name":"Read","arguments":"{\"x\":"}}]})",
        R"({"tool_calls":[{"function":{"arguments":"2}"}}]})"},
       {{"a", "Read", JSONObject{{"x", 2}}}}},
      {"no index, two whole calls with different ids: two calls",
       {R"({"tool_calls":[{"id":"a","type":"function","function":{"name":"Read","arguments":"{\"p\":1}"}}]})",
        R"({"tool_calls":[{"id":"b","type":"function","function":{"name":"Glob","arguments":"{\"p\":2}"}}]})"},
       {{"a", "Read", JSONObject{{"p", 1}}}, {"b", "Glob", JSONObject{{"p", 2}}}}},
      {"no id at index 2, blank and non-JSON arguments",
       {R"({"tool_calls":[{"index":2,"function":{"name":"A","arguments":"  "}}]})",
        R"({"tool_calls":[{"index":1,"function":{"name":"B","arguments":"not json"}}]})"},
       {{"call_1", "B", JSONValue("not json")}, {"call_2", "A", JSONObject{}}}},
  };
  for (const auto& c : cases) {
    FakeOpenAIStream stream;
    for (const auto& d : c.deltas) stream.delta(d);
    stream.finish("tool_calls").done();
    auto parsed = parseAll(stream.events());
    ASSERT_TRUE(parsed.has_value()) << c.name;
    // The whole list is compared, so a fragment that gave an event while streaming would fail the
    // case.
    std::vector<ProviderEvent> expected;
    for (const auto& call : c.calls) expected.push_back(ProviderEvent::block(call));
    expected.push_back(ProviderEvent::finished("tool_calls"));
    EXPECT_EQ(parsed->events, expected) << c.name;
  }
}

// The end marker before any chunk, and arguments for a tool call nothing began, break the protocol: the
// stream fails with an invalid response, and the line that broke it changes nothing.
TEST(OpenAIParser, ProtocolBreaksAreInvalidResponses) {
  // A comment line is no chunk, so it does not make the end marker valid. A fragment with
  // arguments but neither id nor name cannot begin a call, and the message ends with its index. In
  // the last case call 0 has begun, which does not help a fragment for index 3.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"data: [DONE]"}, "stream ended before any chunk"},
      {{": keep-alive", "data: [DONE]"}, "stream ended before any chunk"},
      {{R"(data: {"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"{}"}}]}}]})"},
       "tool call fragment for a call that was never started: 1"},
      {{R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"R"}}]}}]})",
        R"(data: {"choices":[{"delta":{"content":"x","tool_calls":[{"index":3,"function":{"arguments":"{"}}]}}]})"},
       "tool call fragment for a call that was never started: 3"},
  };
  for (const auto& [lines, message] : cases) {
    OpenAIStreamParser parser;
    std::optional<ModelError> failure;
    for (const std::string& line : lines) {
      auto events = parser.consume(line);
      if (!events) {
        failure = events.error();
        break;
      }
    }
    ASSERT_TRUE(failure.has_value()) << message;
    EXPECT_EQ(*failure, ModelError(ProviderError::invalidResponse(message)));
  }
  // A call begun and continued in one line is whole.
  OpenAIStreamParser parser;
  EXPECT_TRUE(parser.consume(
      R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"R"}},{"index":0,"function":{"arguments":"{}"}}]}}]})"));
}

// Either a finish reason or [DONE] makes a stream complete; with neither it is not. Arguments that
// break off, here after {"p, make it cut as well, and parseAll then does not call finish().
TEST(OpenAIParser, CompletenessAndCut) {
  struct Case {
    std::string name;
    FakeOpenAIStream stream;
    bool complete;
    bool cut;
    // Two levels, as there are three outcomes: the outer one is empty when finish() did not run,
    // and the inner one is empty when the finish event has no reason. That is why one case passes
    // an empty std::optional<std::string> and others std::nullopt.
    std::optional<std::optional<std::string>> finished;  // the finished event, when finish() ran
  };
  std::vector<Case> cases;
  cases.push_back(
      {"finish reason without [DONE]", FakeOpenAIStream().content("x").finish("stop"), true, false, "stop"});
  cases.push_back({"[DONE] without finish reason", FakeOpenAIStream().content("x").done(), true, false,
                   std::optional<std::string>()});
  cases.push_back({"[DONE] with a broken tool call",
                   FakeOpenAIStream().toolCallStart(0, "a", "R").toolCallArguments(0, "{\"p").done(), true, true,
                   std::nullopt});
  // An empty reason is still a reason: it completes the stream, and the chunk after it does not
  // take it away.
  cases.push_back({"empty finish reason, then null", FakeOpenAIStream().finish("").delta("{}"), true, false, ""});
  cases.push_back({"plain JSON body", FakeOpenAIStream().raw(R"({"choices":[]})"), false, false, std::nullopt});
  for (auto& c : cases) {
    auto parsed = parseAll(c.stream.events());
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed->complete, c.complete) << c.name;
    EXPECT_EQ(parsed->cut, c.cut) << c.name;
    if (c.finished) {
      ASSERT_FALSE(parsed->events.empty()) << c.name;
      EXPECT_EQ(parsed->events.back(), ProviderEvent::finished(*c.finished)) << c.name;
    }
  }
}

TEST(OpenAIParser, LinesAndChunks) {
  struct Case {
    std::string line;
    std::vector<ProviderEvent> events;
    bool done = false;
  };
  // Within one delta thinking is given ahead of text, whatever the order of the members, and the
  // choices follow one another. A cached_tokens of 0 gives way to prompt_cache_hit_tokens, so 0
  // and 5 give 5, but 3 and 5 give 3. Empty or null content gives no event, nor does a null usage.
  const std::vector<Case> good = {
      {": keep-alive", {}},
      {"event: message", {}},
      {R"(data: {"choices":[],"usage":{"prompt_tokens":7,"completion_tokens":2}})",
       {ProviderEvent::usage(Usage{7, 2, std::nullopt, 0, 0})}},
      {R"(data: {"choices":[{"delta":{"content":""}}],"usage":null})", {}},
      {R"(data: {"usage":{"prompt_tokens_details":{"cached_tokens":0},"prompt_cache_hit_tokens":5}})",
       {ProviderEvent::usage(Usage{0, 0, std::nullopt, 5, 0})}},
      {R"(data: {"usage":{"prompt_tokens_details":{"cached_tokens":3},"prompt_cache_hit_tokens":5}})",
       {ProviderEvent::usage(Usage{0, 0, std::nullopt, 3, 0})}},
      {R"(data: {"choices":[{"delta":{"content":"b","reasoning_content":"a"}},{"delta":{"content":"c"}}]})",
       {ProviderEvent::thinkingDelta("a"), ProviderEvent::textDelta("b"), ProviderEvent::textDelta("c")}},
      {R"(data: {"choices":[{"index":0,"delta":{"role":"assistant","content":null},"finish_reason":null}]})", {}},
  };
  // The marker is accepted with no blank after the colon and with blanks at its end. A chunk has
  // to be read first, since an end before any chunk is an error; one with no choices is enough.
  for (const std::string done : {"data: [DONE]", "data:[DONE]", "data: [DONE]   "}) {
    OpenAIStreamParser parser;
    ASSERT_TRUE(parser.consume(R"(data: {"choices":[]})"));
    auto events = parser.consume(done);
    ASSERT_TRUE(events.has_value()) << done;
    EXPECT_TRUE(events->empty()) << done;
    EXPECT_TRUE(parser.done()) << done;
  }
  for (const auto& c : good) {
    OpenAIStreamParser parser;
    auto events = parser.consume(c.line);
    ASSERT_TRUE(events.has_value()) << c.line;
    EXPECT_EQ(*events, c.events) << c.line;
    EXPECT_EQ(parser.done(), c.done) << c.line;
  }

  // An error object fails the line with its message, or with "provider error" if it has none, even
  // when the chunk also carries content. An error that is a plain string counts as an unreadable
  // chunk, and so does a member of the wrong type. A token count of 1.5 fails here, while the
  // Ollama parser reads it as 0.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"data:", "unreadable stream chunk: "},
      {"data: [DONE] and more", "unreadable stream chunk: [DONE] and more"},
      {R"(data: {"choices":{}})", R"(unreadable stream chunk: {"choices":{}})"},
      {R"(data: {"choices":[{"delta":{"tool_calls":[{"index":"0"}]}}]})",
       R"(unreadable stream chunk: {"choices":[{"delta":{"tool_calls":[{"index":"0"}]}}]})"},
      {R"(data: {"usage":{"prompt_tokens":1.5}})", R"(unreadable stream chunk: {"usage":{"prompt_tokens":1.5}})"},
      {R"(data: {"error":"boom"})", R"(unreadable stream chunk: {"error":"boom"})"},
      {R"(data: {"error":{"code":1}})", "provider error"},
      {R"(data: {"error":{"message":"quota exceeded"},"choices":[{"delta":{"content":"x"}}]})", "quota exceeded"},
  };
  for (const auto& [line, text] : bad) {
    auto events = OpenAIStreamParser().consume(line);
    ASSERT_FALSE(events.has_value()) << line;
    EXPECT_EQ(events.error(), ModelError(ProviderError::invalidResponse(text))) << line;
  }
}

// A line read into the pump's batch that fails after some of its deltas were read leaves the batch, the
// gathered texts, the tool calls and the finish reason as they were.
TEST(OpenAIParser, AFailedLineChangesNothing) {
  // The payload after "data: ", and the error it gives (empty: the payload is unreadable).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"choices":[{"delta":{"content":"lost","reasoning_content":"gone"}},{"delta":{"content":7}}]})", ""},
      {R"({"choices":[{"delta":{"content":"lost","tool_calls":[{"index":0,"id":"b","function":{"name":"B"}},)"
       R"({"index":"1"}]},"finish_reason":"length"}]})",
       ""},
      {R"({"choices":[{"delta":{"content":"lost"},"finish_reason":"length"}],"usage":{"prompt_tokens":"1"}})", ""},
      {R"({"choices":[{"delta":{"content":"lost","tool_calls":[{"index":0,"function":{"arguments":"x"}}]},)"
       R"("finish_reason":"length"}],"error":{"message":"quota exceeded"}})",
       "quota exceeded"},
  };
  // The faulty member stands behind good ones in these payloads, so the parser has already taken
  // something from the line when it fails.
  for (const auto& [payload, error] : cases) {
    const std::string line = "data: " + payload;
    const std::string text = error.empty() ? "unreadable stream chunk: " + payload : error;
    OpenAIStreamParser parser;
    std::vector<ProviderEvent> batch;
    // Gives the parser state that the failed line could spoil. If the line left traces, the text
    // would end as "keptlost", the call b would stand beside a, or the arguments "{}" would grow
    // to "{}x".
    ASSERT_TRUE(parser.consumeInto(R"(data: {"choices":[{"delta":{"content":"kept","tool_calls":[{"index":0,"id":"a",)"
                                   R"("function":{"name":"A","arguments":"{}"}}]}}]})",
                                   batch));
    const std::vector<ProviderEvent> before = batch;
    auto read = parser.consumeInto(line, batch);
    ASSERT_FALSE(read.has_value()) << line;
    EXPECT_EQ(read.error(), ModelError(ProviderError::invalidResponse(text))) << line;
    EXPECT_EQ(batch, before) << line;
    // A finish reason of "length" left over from the failed line would make the stream complete
    // here. It has to be checked now, because the next line sets a reason of its own.
    EXPECT_FALSE(parser.complete()) << line;
    ASSERT_TRUE(parser.consumeInto(R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})", batch));
    EXPECT_EQ(parser.finish(), (std::vector<ProviderEvent>{ProviderEvent::block(TextBlock{"kept"}),
                                                           ProviderEvent::block(ToolUseBlock{"a", "A", JSONObject{}}),
                                                           ProviderEvent::finished("stop")}))
        << line;
  }
}

// The same chunk with a first member whose key is escaped, which the direct scan never takes: the full
// parse reads it (and steps over that member).
std::string fullParseChunk(std::string payload) {
  // Needs a payload with a brace and something other than a blank behind it; next is used as an
  // index without a check.
  std::size_t brace = payload.find('{');
  const std::size_t next = payload.find_first_not_of(" \t", brace + 1);
  payload.insert(brace + 1, payload[next] == '}' ? R"("\u005f":0)" : R"("\u005f":0,)");
  return payload;
}

// Chunks are read by a direct scan where they allow it; every sequence of lines must give, line by line
// and at the finish, what the full parse of the same lines gives.
TEST(OpenAIParser, DirectlyReadChunksGiveWhatTheFullParseGives) {
  struct Case {
    std::vector<std::string> payloads;
    // Tells which way the payload is read, not whether it is valid. A fragment for a call nothing
    // began is read directly and still fails in the parser, and many payloads marked false are
    // good JSON.
    bool direct;  // the last payload is one the direct scan reads
  };
  // Left without done(), because [DONE] is no JSON object and fullParseChunk has no brace to work
  // on there.
  const FakeOpenAIStream fake = FakeOpenAIStream()
                                    .role()
                                    .reasoning("why \"so\"\n")
                                    .content("\xC3\xBC" "ber \xE5\x9E\x8B \\path\t")
                                    .toolCallStart(0, "call_a", "Read")
                                    .toolCallArguments(0, "{\"file_path\": \"/a\"}")
                                    .finish("tool_calls");
  std::vector<std::string> recorded;
  // Takes the payload out of an event: 6 characters for "data: " in front and 2 for the line ends
  // behind, 8 together. "data: {}\n\n" is 10 long and gives the 2 characters "{}".
  for (const std::string& event : fake.events()) recorded.push_back(event.substr(6, event.size() - 8));
  // Begins call 0, so that the argument fragments in later payloads have a call to go on with.
  const std::string start = R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"name":"N"}}]}}]})";
  // A chunk as a service sends most of an answer in, around the text of its one delta.
  const auto alike = [](std::string_view text, bool reasoning = false) {
    return R"({"id":"c1","created":17,"choices":[{"index":0,"delta":{")" +
           std::string(reasoning ? "reasoning_content" : "content") + R"(":")" + std::string(text) +
           R"("},"logprobs":null,"finish_reason":null}],"usage":null})";
  };
  // The same for a fragment of arguments, with one more member after the choices. Behind start,
  // the pieces {\"a, \": 1, an empty one and } join to {"a": 1}.
  const auto arguments = [](std::string_view text) {
    return R"({"id":"c1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":")" +
           std::string(text) + R"("}}]},"finish_reason":null}],"obfuscation":"pq"})";
  };
  // Begins the call and carries arguments in the same chunk. Sent twice with the id c it is still
  // one call, as the id at index 0 is the same.
  const auto named = [](std::string_view text) {
    return R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"name":"N","arguments":")" +
           std::string(text) + R"("}}]}}]})";
  };
  // Two texts vary here, the content and a member after the choices, and either can hold escapes,
  // bad bytes or a quote that ends it early.
  const auto padded = [](std::string_view text, std::string_view padding) {
    return R"({"id":"c1","choices":[{"index":0,"delta":{"content":")" + std::string(text) +
           R"("},"finish_reason":null}],"obfuscation":")" + std::string(padding) + R"("})";
  };
  // A repeated key matters where its value is used: a second id is still read directly, but a
  // second choices or content is not. Several payloads in a case let a later chunk meet what the
  // parser kept from an earlier one; a chunk that follows a similar one must not be read by that
  // likeness alone.
  const std::vector<Case> cases = {
      {recorded, true},
      // Blanks, members in another order, several choices, members stepped over of every kind.
      {{R"( { "choices" : [ { "finish_reason" : null , "delta" : { "content" : "b" , "reasoning_content" : "a" } } ] } )"},
       true},
      {{R"({"choices":[{"delta":{"content":"x"}},{"delta":{"reasoning_content":"y"},"finish_reason":"length"},)"
        R"({"delta":null,"finish_reason":null}],"usage":null,"error":null})"},
       true},
      {{R"({"created":-12.50,"n":0,"ok":true,"no":false,"obfuscation":"q\/\"","choices":[{"logprobs":{"content":[)"
        R"({"token":"x","logprob":-0.25,"bytes":[120],"top_logprobs":[]}]},"delta":{"content":"t","role":null}}]})"},
       true},
      {{start, R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"a\":1}"},"type":"function"}]}}]})"},
       true},
      {{R"({"choices":[{"delta":{"tool_calls":[{"id":"u1","function":{"name":"A","arguments":"{}"}},{"id":"u2","function":null}]}}]})"},
       true},
      {{R"({"choices":null})", R"({})", R"({"choices":[{"delta":{"tool_calls":null,"content":null}}]})"}, true},
      // Chunks that begin with the members the chunk before began with, then go on another way.
      {{R"({"id":"a" , "n":1 ,"choices":[{"delta":{"content":"x"}}]})", R"({"id":"a" , "n":1 ,"choices":[]})",
        R"({"id":"a" , "n":1 ,"usage":null,"choices":[{"delta":{"content":"y"}}]})",
        R"({"id":"a" , "n":1 ,"x":[1,{}],"choices":[{"delta":{"content":"z"}}]})"},
       true},
      {{R"({"id":"a","choices":[{"delta":{"content":"x"}}]})", R"({"id":"a","choices":[{"delta":{"content":7}}]})"},
       false},
      {{R"({"id":"a","choices":[]})", R"({"id":"a",})"}, false},
      {{R"({"id":"a","choices":[]})", R"({"id":"a","id":"b","choices":[{"delta":{"content":"x"}}]})"}, true},
      // Chunks made of the bytes of one before them around another text, which may break the shape they share.
      {{alike("first"), alike(R"(a\nb \"q\" \\ \/)"), alike(""), alike("\xC3\xBC" "ber"), alike("last")}, true},
      {{alike("x", true), alike("y"), alike("z", true), alike("w")}, true},
      {{alike("x"), alike(R"(x","reasoning_content":"y)")}, true},
      {{alike("x"), alike(R"(x","content":"y)")}, false},
      {{alike("x"), alike(R"(caf\u00e9)")}, false},
      {{alike("x"), alike(R"(x\)")}, false},
      {{alike("x"), alike("bad \xFF byte")}, false},
      {{alike("x"), alike("raw\x01" "control")}, false},
      {{alike("x"), alike(R"(x"}},{"delta":{"content":"y)")}, true},
      // The same with a text of the service's own after the delta, which differs from chunk to chunk too.
      {{padded("a", "pq"), padded("b", R"(r\"s)"), padded("", ""), padded("c", "tuvw"), padded("d", "x")}, true},
      {{padded("a", "pq"), padded("b", R"(x","usage":{"prompt_tokens":1},"y":")")}, false},
      {{padded("a", "pq"), padded("b", R"(x"},{"delta":{"content":"y"}}],"z":")")}, false},
      {{padded("a", "pq"), padded("b", "bad \xFF byte")}, false},
      {{padded("a", "pq"), padded("b", R"(x\)")}, false},
      // The same for the fragments of a tool call's arguments.
      {{start, arguments(R"({\"a)"), arguments(R"(\": 1)"), arguments(""), arguments("}")}, true},
      {{named(R"({\")"), named(R"(b\": [1, 2]})"), arguments("x")}, true},
      {{start, arguments("x"), arguments(R"(y"},"type":"function"},{"index":1,"function":{"arguments":"z)")}, true},
      {{start, arguments("x"), arguments(R"(y"},"name":"M","arguments":"z)")}, false},
      {{start, arguments("x"), arguments("bad \xFF byte")}, false},
      // A fragment continuing a call nothing began.
      {{R"({"choices":[{"delta":{"tool_calls":[{"index":2,"function":{"arguments":"{}"}}]}}]})"}, true},
      // Forms left to the full parse.
      {{R"({"choices":[{"delta":{"content":"caf\u00e9"}}]})"}, false},
      {{R"({"choices":[{"delta":{"content":"a","content":"b"}}]})"}, false},
      {{R"({"choices":[],"choices":[{"delta":{"content":"b"}}]})"}, false},
      {{R"({"choices":[],"usage":{"prompt_tokens":7,"completion_tokens":2}})"}, false},
      {{R"({"choices":[{"delta":{"content":"x"}}],"error":{"message":"quota"}})"}, false},
      {{R"({"created":1e3,"choices":[{"delta":{"content":"x"}}]})"}, false},
      {{start, R"({"choices":[{"delta":{"tool_calls":[{"index":0.0,"function":{"arguments":"{}"}}]}}]})"}, false},
      {{R"({"caf)" "\xC3\xA9" R"(":1,"choices":[{"delta":{"content":"x"}}]})"}, false},
      {{R"({"big":1234567890123456789012,"choices":[{"delta":{"content":"x"}}]})"}, false},
      // Not JSON, or of the wrong types: both fail.
      {{R"({"choices":[{"delta":{"content":7}}]})"}, false},
      {{R"({"choices":[{"delta":{"content":"x"}}]}x)"}, false},
      {{R"({"choices":[{"delta":{"content":"x"}}],"s":"bad )" "\xFF" R"("})"}, false},
      {{R"({"created":01,"choices":[]})"}, false},
      {{R"({"ok":tru,"choices":[]})"}, false},
      {{R"({"choices":[{"delta":{"content":nullx}}]})"}, false},
      {{R"({"choices":[{"delta":{"tool_calls":[{"index":-1}]}}]})"}, false},
      {{R"({"choices":[7]})"}, false},
  };
  for (const Case& c : cases) {
    // Both parsers live through the whole case, so a difference in what they keep shows in later
    // lines or at the finish, even if the events of one line agree.
    OpenAIStreamParser direct, full;
    std::string at;
    for (const std::string& payload : c.payloads) {
      at = payload;
      auto fromDirect = direct.consume("data: " + payload);
      auto fromFull = full.consume("data: " + fullParseChunk(payload));
      ASSERT_EQ(fromDirect.has_value(), fromFull.has_value()) << payload;
      // Both have failed here. The case ends with at on the failing payload, and what the parsers
      // kept up to then is still compared below.
      if (!fromDirect) break;
      EXPECT_EQ(*fromDirect, *fromFull) << payload;
      EXPECT_EQ(direct.contentSeen(), full.contentSeen()) << payload;
    }
    // A new Reader gets the last payload by itself, so the flag does not depend on the chunks
    // before it. Without this check a scan that gave up on everything would pass, since both
    // parsers would then use the full parse.
    EXPECT_EQ(openai_chunk_line::Reader().read(at) != nullptr, c.direct) << at;
    EXPECT_EQ(direct.complete(), full.complete()) << at;
    EXPECT_EQ(direct.cut(), full.cut()) << at;
    EXPECT_EQ(direct.finish(), full.finish()) << at;
  }
}

// A finish reason is enough to finish, without [DONE]. The first finish() hands out the gathered
// blocks, so the second has none left to give, but it repeats the finish event with the same
// reason; the Ollama parser gives nothing the second time. No usage event appears, as the stream
// carried no usage.
TEST(OpenAIParser, SecondFinishGivesOnlyTheFinishedEvent) {
  OpenAIStreamParser parser;
  ASSERT_TRUE(parser.consume(R"(data: {"choices":[{"delta":{"content":"x"},"finish_reason":"stop"}]})").has_value());
  EXPECT_EQ(parser.finish(),
            (std::vector<ProviderEvent>{ProviderEvent::block(TextBlock{"x"}), ProviderEvent::finished("stop")}));
  EXPECT_EQ(parser.finish(), (std::vector<ProviderEvent>{ProviderEvent::finished("stop")}));
}

}  // namespace
}  // namespace quv
