// A run's trace: ids, tool spans from the run's events, model-call spans, the root, clipping and the
// hand-over of spans to the exporter.
#include "engine/telemetry/run_trace.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/base/isotime.h"
#include "engine/base/sha256.h"
#include "engine/telemetry/trace_spans.h"
#include "trace_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::attr;
using test::TraceRig;
namespace ev = test::events;
using Shape = TraceOptions::Shape;

// The letter e (one byte) followed by the combining accent U+0301 (bytes CC 81). These are two
// code points, so a cut that respects just code points could still part the accent from its
// letter. That makes it a sharper probe for the clipping tests than a precomposed é, which is a
// single code point of two bytes.
const std::string acute = "e\xCC\x81";  // one character, three bytes

// Both rigs get the same options, so differing ids must come from the id generator and not from
// the configuration.
TEST(RunTrace, IdsAreRandomLowerHex) {
  TraceRig a(TraceOptions::relay()), b(TraceOptions::relay());
  EXPECT_TRUE(test::isHex(a.trace->traceID, 32));
  EXPECT_TRUE(test::isHex(a.trace->rootID, 16));
  EXPECT_NE(a.trace->traceID, b.trace->traceID);
  EXPECT_NE(a.trace->rootID, b.trace->rootID);
  EXPECT_EQ(trace_id::hex(0), "");
}

// The span covers 2.5 s to 3.5 s after the start event: the permission wait is cut off the front,
// leaving one second of work. Both shapes must agree on these times and differ just in naming and
// attributes.
TEST(RunTrace, ToolSpanMeasuresTheWorkAfterTheApproval) {
  for (Shape shape : {Shape::langfuse, Shape::relay}) {
    TraceRig rig(shape == Shape::langfuse ? test::langfuseOptions() : TraceOptions::relay());
    rig.trace->observe(ev::started("t1", "Bash", JSONObject{{"command", "ls"}}));
    rig.clock.advance(2500ms);
    const WallTime approved = rig.clock.now();
    // The wait is reported in seconds, and the langfuse shape writes it out as whole milliseconds,
    // so 2.5 becomes 2500.
    rig.trace->observe(ev::waited("t1", 2.5));
    rig.clock.advance(1s);
    rig.trace->observe(ev::finished("t1", "a\nb"));
    auto spans = rig.children();
    // A fatal assertion, because the next line indexes into the vector and would read past its end
    // if no span had been recorded.
    ASSERT_EQ(spans.size(), 1u);
    const TraceSpan& span = spans[0];
    EXPECT_EQ(span.start, approved);
    EXPECT_EQ(span.end, approved + 1s);
    EXPECT_EQ(span.parentSpanID, rig.trace->rootID);
    EXPECT_FALSE(span.isError);
    EXPECT_EQ(attr(span, "langfuse.observation.type"), JSONValue("tool"));
    EXPECT_EQ(attr(span, "langfuse.observation.input"), JSONValue(R"({"command":"ls"})"));
    EXPECT_EQ(attr(span, "langfuse.observation.output"), JSONValue("a\nb"));
    if (shape == Shape::langfuse) {
      EXPECT_EQ(span.name, "Bash");
      EXPECT_EQ(attr(span, "quv.permission_wait_ms"), JSONValue(2500));
      EXPECT_EQ(attr(span, "langfuse.observation.metadata.is_error"), JSONValue(false));
      EXPECT_EQ(attr(span, "session.id"), JSONValue("S1"));
      EXPECT_EQ(attr(span, "langfuse.session.id"), JSONValue("S1"));
    } else {
      EXPECT_EQ(span.name, "tool Bash");
      // The type, input and output checked above are the full set for the relay shape. The count
      // fails if the wait, the error flag or a session id leaks into it.
      EXPECT_EQ(span.attributes.size(), 3u);
    }
  }
}

TEST(RunTrace, ReportedEndsAndStrayEvents) {
  TraceRig rig(test::langfuseOptions());
  // An end reported 3 s before the event, the output arriving later.
  rig.trace->observe(ev::started("a"));
  // With T0 as the start, the end event arrives at T0 + 10 s and says the work ended 3 s earlier,
  // at T0 + 7 s. The finish event comes at T0 + 15 s, but the span must end at T0 + 7 s: a
  // reported end wins over the arrival of the output.
  rig.clock.advance(10s);
  const WallTime endedAt = rig.clock.now() - 3s;
  rig.trace->observe(ev::ended("a", 3));
  rig.clock.advance(5s);
  rig.trace->observe(ev::finished("a"));
  // An end before the start gives a span of no length.
  rig.trace->observe(ev::started("b"));
  // The start was just now, so an end 60 s ago lies before it. The span collapses to zero length
  // instead of getting a negative duration.
  rig.trace->observe(ev::ended("b", 60));
  rig.trace->observe(ev::finished("b"));
  // A finish without a start adds nothing, and drops the end reported for it.
  rig.trace->observe(ev::ended("c", 1));
  rig.trace->observe(ev::finished("c"));
  // The same id starts properly this time. Had the earlier reported end been kept, it would lie
  // one second before this start and the span would have no length; the 4 s checked below prove
  // that it was dropped.
  rig.trace->observe(ev::started("c"));
  rig.clock.advance(4s);
  rig.trace->observe(ev::finished("c"));

  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].end, endedAt);
  EXPECT_EQ(spans[1].start, spans[1].end);
  EXPECT_EQ(spans[2].end, rig.clock.now());
  EXPECT_EQ(spans[2].end - spans[2].start, 4s);
  // No wait event was observed, so the attribute is absent, which is different from being present
  // with the value 0.
  EXPECT_FALSE(attr(spans[0], "quv.permission_wait_ms"));
}

// A span id is the first 16 hex digits of the SHA-256 of trace id, occurrence number and tool-use
// id, joined by slashes. The occurrence counts from 1 for a repeated id, which keeps spans apart
// when a provider reuses its call ids.
TEST(RunTrace, ToolSpanIdsComeFromTraceIdOccurrenceAndToolUseId) {
  TraceRig rig(test::langfuseOptions());
  const std::string& traceID = rig.trace->traceID;
  // OpenAI-compatible and Ollama streams number their calls call_0, call_1... again in every turn.
  for (int turn = 0; turn < 2; ++turn) {
    rig.trace->observe(ev::started("call_0"));
    rig.trace->observe(ev::finished("call_0"));
  }
  // An empty tool-use id must still pair a start with its finish and yield a well-formed span id,
  // and two such calls must not share one.
  rig.trace->observe(ev::started(""));
  rig.trace->observe(ev::finished(""));
  rig.trace->observe(ev::started(""));
  rig.trace->observe(ev::finished(""));
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].spanID, SHA256::hex(traceID + "/1/call_0").substr(0, 16));
  EXPECT_EQ(spans[1].spanID, SHA256::hex(traceID + "/2/call_0").substr(0, 16));
  EXPECT_TRUE(test::isHex(spans[2].spanID, 16));
  EXPECT_NE(spans[2].spanID, spans[3].spanID);
  // Another trace gives the same tool-use id another span id.
  TraceRig other(test::langfuseOptions());
  // This is again the first occurrence of call_0, so the trace id is the one hashed part that
  // differs.
  other.trace->observe(ev::started("call_0"));
  other.trace->observe(ev::finished("call_0"));
  EXPECT_NE(other.children().at(0).spanID, spans[0].spanID);
}

TEST(RunTrace, ErrorOutputsCarryLevelAndCode) {
  for (Shape shape : {Shape::langfuse, Shape::relay}) {
    TraceRig rig(shape == Shape::langfuse ? test::langfuseOptions() : TraceOptions::relay());
    rig.trace->observe(ev::started("t"));
    // The status message is the code before the colon, so "permission_denied: not allowed" is
    // reported as "permission_denied".
    rig.trace->observe(ev::finished("t", "permission_denied: not allowed", true));
    const TraceSpan span = rig.children().at(0);
    EXPECT_TRUE(span.isError);
    EXPECT_EQ(attr(span, "langfuse.observation.level"), JSONValue("ERROR"));
    EXPECT_EQ(attr(span, "langfuse.observation.status_message"), JSONValue("permission_denied"));
  }
}

TEST(RunTrace, LangfuseContentRules) {
  // Redaction counts UTF-8 bytes.
  {
    // The arguments choose, in order, whether prompt and answer texts are sent, whether tool
    // outputs are redacted, and the byte budget for clipping.
    TraceRig rig(test::langfuseOptions(false, true, 2000));
    rig.trace->observe(ev::started("t", "Read", JSONObject{{"p", "x"}}));
    // The literal is split after \xA9 because c and d are hex digits and would otherwise be read
    // as part of the escape. The six bytes are two for "ab", two for é and two for "cd".
    rig.trace->observe(ev::finished("t",
                                    "ab\xC3\xA9"
                                    "cd"));  // five characters, six bytes
    EXPECT_EQ(attr(rig.children().at(0), "langfuse.observation.output"), JSONValue("[redacted 6 chars]"));
    // Empty output gets the redaction text as well, with a count of zero, and is not passed
    // through as an empty string.
    EXPECT_EQ(rig.trace->toolOutput(""), "[redacted 0 chars]");
  }
  // Inputs and outputs are clipped to the byte budget at character boundaries; inputs are never redacted.
  TraceRig rig(test::langfuseOptions(false, false, 5));
  rig.trace->observe(ev::started("t", "Read", JSONObject{{"ab", 1}}));  // {"ab":1} is 8 bytes
  // Three two-byte letters make 6 bytes against a budget of 5. Two of them fit in 4 bytes and the
  // third would need 6, so the fifth byte stays unused. The truncation marker is added on top of
  // the budget and not counted in it.
  rig.trace->observe(ev::finished("t", "\xC3\xA9\xC3\xA9\xC3\xA9"));
  const TraceSpan span = rig.children().at(0);
  EXPECT_EQ(attr(span, "langfuse.observation.input"), JSONValue("{\"ab\"\u2026[truncated]"));
  EXPECT_EQ(attr(span, "langfuse.observation.output"), JSONValue("\xC3\xA9\xC3\xA9\u2026[truncated]"));

  struct Case {
    std::string text;
    std::int64_t limit;
    std::string clipped;
  };
  // Text exactly at the limit is left alone, and the marker appears just when something was
  // removed, so empty text at limit 0 stays empty. Two accented letters take 6 bytes; at limit 5
  // the second does not fit whole, leaving 3 bytes. A negative limit behaves like 0.
  const std::vector<Case> cases = {
      {"hello", 5, "hello"},
      {"hello!", 5, "hello>"},
      {"hello", 0, ">"},
      {"", 0, ""},
      {acute + acute, 5, acute + ">"},  // a mark is never cut from its letter
      {acute, 2, ">"},
      {"ab", -3, ">"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunTrace::clip(c.text, c.limit, ">"), c.clipped) << c.text << " " << c.limit;
}

// The relay limit is 4000 characters as a reader sees them. The accented text has 8000 code points
// and 12,000 bytes, so counting either of those would wrongly shorten it. One character more
// brings the cut and the ellipsis.
TEST(RunTrace, RelayCutCountsCharacters) {
  const std::string exact(4000, 'x');
  EXPECT_EQ(RunTrace::relayCut(exact), exact);
  EXPECT_EQ(RunTrace::relayCut(exact + "y"), exact + "\u2026");
  std::string marks;
  for (int i = 0; i < 4000; ++i) marks += acute;  // 4000 characters in 12,000 bytes stay whole
  EXPECT_EQ(RunTrace::relayCut(marks), marks);
  EXPECT_EQ(RunTrace::relayCut(marks + acute), marks + "\u2026");

  // The same cut must also apply to output that arrives through events, not just when the function
  // is called directly.
  TraceRig rig(TraceOptions::relay());
  rig.trace->observe(ev::started("t"));
  rig.trace->observe(ev::finished("t", exact + "y"));
  EXPECT_EQ(attr(rig.children().at(0), "langfuse.observation.output"), JSONValue(exact + "\u2026"));
}

// Builds a plain successful record and leaves tool calls, usage, first output, error and overflow
// at their defaults; tests set what they need afterwards.
ModelCallRecord call(WallTime start, WallTime end, std::string text = "Done") {
  ModelCallRecord c;
  c.model = "m1";
  c.start = start;
  c.end = end;
  c.text = std::move(text);
  return c;
}

TEST(RunTrace, ModelCallSpansInBothShapes) {
  TraceRig lf(test::langfuseOptions());
  // The end lies 2 s ahead of the rig's clock, which is not moved, so the span's times must come
  // from the record. The start equals the run's start, so no "prepare" span comes first and the
  // model span is child 0.
  ModelCallRecord c = call(lf.clock.now(), lf.clock.now() + 2s, "Done");
  c.toolCalls = {{"Read", JSONObject{{"path", "a"}}}, {"Bash", JSONObject{{"command", "ls"}}}};
  c.usage = Usage{10, 5, std::nullopt, 3, 0};
  c.firstOutput = lf.clock.now() + 1234ms;
  lf.trace->modelCall(c);
  const TraceSpan span = lf.children().at(0);
  EXPECT_EQ(span.name, "model");
  EXPECT_EQ(span.start, c.start);
  EXPECT_EQ(span.end, c.end);
  EXPECT_EQ(span.parentSpanID, lf.trace->rootID);
  EXPECT_EQ(attr(span, "langfuse.observation.type"), JSONValue("generation"));
  EXPECT_EQ(attr(span, "gen_ai.request.model"), JSONValue("m1"));
  EXPECT_EQ(attr(span, "langfuse.observation.model.name"), JSONValue("m1"));
  EXPECT_EQ(attr(span, "langfuse.observation.input"),
            JSONValue(R"({"chars":28})"));  // {"path":"a"} and {"command":"ls"}
  // With prompt sending off, just lengths go out, as JSON text: "Done" gives 4, and the tool
  // inputs give 12 + 16 = 28.
  EXPECT_EQ(attr(span, "langfuse.observation.output"), JSONValue(R"({"chars":4})"));
  EXPECT_EQ(attr(span, "langfuse.observation.completion_start_time"), JSONValue(isotime::formatMillis(*c.firstOutput)));
  EXPECT_EQ(attr(span, "gen_ai.usage.input_tokens"), JSONValue(10));
  EXPECT_EQ(attr(span, "gen_ai.usage.output_tokens"), JSONValue(5));
  EXPECT_EQ(attr(span, "gen_ai.usage.cache_read_input_tokens"), JSONValue(3));
  EXPECT_FALSE(attr(span, "gen_ai.usage.cache_creation_input_tokens"));
  EXPECT_FALSE(attr(span, "quv.retries"));
  EXPECT_EQ(attr(span, "session.id"), JSONValue("S1"));

  TraceRig prompts(test::langfuseOptions(true));
  // The record keeps the helper's default text "Done", yet the span's output must be "HTTP 500":
  // the error takes the place of the text.
  ModelCallRecord failed = call(prompts.clock.now(), prompts.clock.now());
  failed.error = "HTTP 500";
  prompts.trace->modelCall(call(prompts.clock.now(), prompts.clock.now(), "the answer"));
  prompts.trace->modelCall(failed);
  EXPECT_EQ(attr(prompts.children().at(0), "langfuse.observation.output"), JSONValue("the answer"));
  EXPECT_EQ(attr(prompts.children().at(1), "langfuse.observation.output"), JSONValue("HTTP 500"));
  EXPECT_EQ(attr(prompts.children().at(1), "langfuse.observation.level"), JSONValue("ERROR"));
  EXPECT_TRUE(prompts.children().at(1).isError);

  TraceRig relay(TraceOptions::relay());
  relay.clock.advance(1s);
  relay.trace->modelCall(c);  // long after the run's start: the relay shape has no "prepare" span
  ModelCallRecord quiet = c;
  // Without text the tool names must stand alone, with no leading space left over from joining.
  quiet.text = "";
  relay.trace->modelCall(quiet);
  auto spans = relay.children();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].name, "chat m1");
  EXPECT_EQ(attr(spans[0], "langfuse.observation.output"), JSONValue("Done [Read] [Bash]"));
  EXPECT_EQ(attr(spans[1], "langfuse.observation.output"), JSONValue("[Read] [Bash]"));
  EXPECT_EQ(attr(spans[0], "gen_ai.usage.cache_read_input_tokens"), JSONValue(3));
  for (const char* absent : {"langfuse.observation.input", "langfuse.observation.model.name", "session.id",
                             "langfuse.observation.completion_start_time"}) {
    EXPECT_FALSE(attr(spans[0], absent)) << absent;
  }
}

// A gap runs from the latest end seen so far, of a model call or a tool, to the start of the next
// model call. Its "prepare" span is listed just before that call.
TEST(RunTrace, PrepareSpansFillGapsOfAMillisecondOrMore) {
  TraceRig rig(test::langfuseOptions());
  const WallTime t0 = rig.trace->started();
  rig.trace->modelCall(call(t0 + 500us, t0 + 2s));     // 0.5 ms after the start: no gap
  rig.trace->modelCall(call(t0 + 2s + 1ms, t0 + 3s));  // exactly 1 ms after the last end
  rig.trace->observe(ev::started("t"));
  rig.clock.advance(5s);
  rig.trace->observe(ev::finished("t"));         // ends at t0 + 5 s
  // The last model call ended at t0 + 3 s, so judged by model calls alone there would be a
  // one-second gap here. The tool's end at t0 + 5 s closes it.
  rig.trace->modelCall(call(t0 + 4s, t0 + 6s));  // before the last end: no gap
  auto spans = rig.children();
  std::vector<std::string> names;
  for (const auto& s : spans) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"model", "prepare", "model", "Read", "model"}));
  EXPECT_EQ(spans[1].start, t0 + 2s);
  EXPECT_EQ(spans[1].end, t0 + 2s + 1ms);
  EXPECT_EQ(spans[1].parentSpanID, rig.trace->rootID);
  EXPECT_EQ(attr(spans[1], "langfuse.observation.type"), JSONValue("span"));
  EXPECT_EQ(attr(spans[1], "session.id"), JSONValue("S1"));
}

// Overflowed calls carry no count themselves. The first call that does not overflow reports how
// many came directly before it, and the count then starts again: three overflows give 3, the next
// good call gives nothing, and a later single overflow gives 1.
TEST(RunTrace, RetriesCountOverflowsInARow) {
  TraceRig rig(TraceOptions::relay());
  const WallTime t = rig.clock.now();
  for (bool overflowed : {true, true, true, false, false, true, false}) {
    ModelCallRecord c = call(t, t);
    c.overflowed = overflowed;
    if (overflowed) c.error = "prompt is too long";
    rig.trace->modelCall(c);
  }
  // Kept as optionals so that a missing attribute is compared as missing and cannot pass for a
  // zero.
  std::vector<std::optional<JSONValue>> retries;
  for (const auto& s : rig.children()) retries.push_back(attr(s, "quv.retries"));
  EXPECT_EQ(retries, (std::vector<std::optional<JSONValue>>{std::nullopt, std::nullopt, std::nullopt, JSONValue(3),
                                                            std::nullopt, std::nullopt, JSONValue(1)}));
}

TEST(RunTrace, RootSpans) {
  // Provisional, with prompts not sent.
  TraceRig lf(test::langfuseOptions());
  // The clock moves on so that the check of end against start means something: a provisional root
  // has no length, however long the run has been going.
  lf.clock.advance(3s);
  const TraceSpan provisional = lf.trace->provisional();
  EXPECT_EQ(provisional.name, "run");
  EXPECT_EQ(provisional.spanID, lf.trace->rootID);
  EXPECT_FALSE(provisional.parentSpanID);
  EXPECT_EQ(provisional.start, lf.trace->started());
  EXPECT_EQ(provisional.end, provisional.start);
  EXPECT_EQ(attr(provisional, "langfuse.trace.metadata.subtype"), JSONValue("running"));
  EXPECT_FALSE(attr(provisional, "langfuse.trace.input"));
  EXPECT_EQ(attr(provisional, "langfuse.trace.metadata.os"), JSONValue("linux"));
  EXPECT_EQ(attr(provisional, "quv.os"), JSONValue("linux"));
  EXPECT_EQ(attr(provisional, "langfuse.trace.tags"), JSONValue(JSONArray{"app:quv-mac", "os:linux"}));
  EXPECT_EQ(attr(provisional, "quv.app"), JSONValue("quv-mac"));
  EXPECT_EQ(attr(provisional, "langfuse.user.id"), JSONValue("u@h"));
  EXPECT_EQ(attr(provisional, "user.id"), JSONValue("u@h"));
  EXPECT_EQ(attr(provisional, "langfuse.trace.metadata.identity_source"), JSONValue("os"));
  EXPECT_EQ(attr(provisional, "langfuse.trace.metadata.cwd"), JSONValue("proj"));
  EXPECT_EQ(attr(provisional, "langfuse.trace.metadata.session_id"), JSONValue("S1"));
  EXPECT_FALSE(attr(provisional, "langfuse.trace.metadata.num_turns"));

  // A cancelled run is no error, yet it carries the level with its error kind (or terminal reason).
  lf.trace->observe(ev::result(RunResult::Subtype::cancelled, "interrupted_by_user", "interrupted"));
  // The root comes first in the list, and each result event observed below replaces the previous
  // one, so index 0 shows the latest outcome.
  const TraceSpan cancelled = lf.trace->spans().at(0);
  EXPECT_FALSE(cancelled.isError);
  EXPECT_EQ(cancelled.end, lf.clock.now());
  EXPECT_EQ(attr(cancelled, "langfuse.trace.metadata.subtype"), JSONValue("cancelled"));
  EXPECT_EQ(attr(cancelled, "langfuse.trace.metadata.num_turns"), JSONValue(2));
  EXPECT_EQ(attr(cancelled, "langfuse.trace.metadata.terminal_reason"), JSONValue("interrupted"));
  EXPECT_EQ(attr(cancelled, "langfuse.observation.level"), JSONValue("ERROR"));
  EXPECT_EQ(attr(cancelled, "langfuse.observation.status_message"), JSONValue("interrupted_by_user"));
  // No error kind is given this time, so the status message falls back to the terminal reason.
  lf.trace->observe(ev::result(RunResult::Subtype::error, std::nullopt, "error"));
  EXPECT_TRUE(lf.trace->spans().at(0).isError);
  EXPECT_EQ(attr(lf.trace->spans().at(0), "langfuse.observation.status_message"), JSONValue("error"));
  lf.trace->observe(ev::result(RunResult::Subtype::success, std::nullopt, "stop"));
  EXPECT_FALSE(attr(lf.trace->spans().at(0), "langfuse.observation.level"));

  // With prompts sent the name comes from the trimmed prompt, clipped to 60 bytes.
  TraceRig named(test::langfuseOptions(true), "\n " + std::string(58, 'p') + acute + "tail ");
  const TraceSpan root = named.trace->provisional();
  // After trimming, 58 letters plus the three-byte accented one make 61 bytes, one over the limit.
  // The accented letter is dropped whole, leaving 58 bytes and the ellipsis.
  EXPECT_EQ(root.name, std::string(58, 'p') + "\u2026");
  EXPECT_EQ(attr(root, "langfuse.trace.name"), JSONValue(root.name));
  EXPECT_EQ(attr(root, "langfuse.trace.input"), JSONValue(named.trace->prompt));

  // The relay shape.
  TraceRig relay(TraceOptions::relay());
  relay.trace->observe(ev::result(RunResult::Subtype::errorMaxTurns));
  const TraceSpan maxTurns = relay.trace->spans().at(0);
  EXPECT_EQ(maxTurns.name, "quv-mac run");
  EXPECT_TRUE(maxTurns.isError);
  EXPECT_EQ(attr(maxTurns, "langfuse.trace.name"), JSONValue("quv-mac"));
  EXPECT_EQ(attr(maxTurns, "langfuse.session.id"), JSONValue("S1"));
  EXPECT_FALSE(attr(maxTurns, "session.id"));
  // The prompt goes out with its surrounding spaces and newline; trimming is for names.
  EXPECT_EQ(attr(maxTurns, "langfuse.trace.input"), JSONValue("  fix the bug \n"));
  EXPECT_EQ(attr(maxTurns, "quv.result"), JSONValue("error_max_turns"));
  EXPECT_EQ(attr(maxTurns, "quv.os"), JSONValue("linux"));
  EXPECT_EQ(attr(maxTurns, "gen_ai.usage.input_tokens"), JSONValue(100));
  EXPECT_EQ(attr(maxTurns, "gen_ai.usage.output_tokens"), JSONValue(20));
  EXPECT_FALSE(attr(maxTurns, "langfuse.trace.output"));
  EXPECT_EQ(RunTrace::appIdentity("plan9").at("quv.os"), JSONValue("unknown"));
}

// Follows which spans flush hands over: each goes out once, and what was recorded before a send
// function was attached waits for the first flush after it.
TEST(RunTrace, SpansAndFlushes) {
  TraceRig rig(TraceOptions::relay());
  EXPECT_TRUE(rig.trace->spans().empty());
  rig.trace->observe(ev::started("t"));
  rig.trace->observe(ev::finished("t"));
  // With no result yet, the list still opens with a root, marked "unfinished" and not counted as
  // an error.
  auto spans = rig.trace->spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(attr(spans[0], "quv.result"), JSONValue("unfinished"));
  EXPECT_FALSE(spans[0].isError);

  rig.trace->observe(ev::result(RunResult::Subtype::success));
  rig.trace->flush();  // nothing attached yet: nothing goes
  rig.attachRecorder();
  rig.trace->flush();
  ASSERT_EQ(rig.sent.size(), 1u);
  ASSERT_EQ(rig.sent[0].size(), 2u);
  EXPECT_EQ(rig.sent[0][0].spanID, rig.trace->rootID);
  EXPECT_EQ(attr(rig.sent[0][0], "quv.result"), JSONValue("success"));
  rig.trace->flush();
  EXPECT_EQ(rig.sent.size(), 1u);  // nothing new: the send function is not called

  // A late span goes alone; a root replaced after it went out is not sent again.
  rig.trace->observe(ev::result(RunResult::Subtype::error));
  rig.trace->modelCall(call(rig.clock.now(), rig.clock.now()));
  rig.trace->flush();
  ASSERT_EQ(rig.sent.size(), 2u);
  ASSERT_EQ(rig.sent[1].size(), 1u);
  EXPECT_EQ(rig.sent[1][0].name, "chat m1");
}

// Two threads record tool spans and two record model calls while all four flush, so recording, id
// numbering and hand-over overlap. Every child must reach the send function exactly once.
TEST(RunTrace, ConcurrentRecordersHandOverEverySpanOnce) {
  TraceRig rig(test::langfuseOptions());
  std::mutex seenLock;
  // A multiset, so that a span sent twice shows up as a count of 2 instead of vanishing among the
  // unique ids.
  std::multiset<std::string> seen;
  rig.trace->attach([&](std::vector<TraceSpan> batch) {
    std::lock_guard g(seenLock);
    for (auto& s : batch) seen.insert(s.spanID);
  });
  constexpr int perThread = 200;
  {
    // The threads join when this block ends, so the last flush and the checks below run after all
    // recording is done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < perThread; ++i) {
          const std::string id = "call_" + std::to_string(i % 3);  // ids reused across threads and turns
          if (t % 2 == 0) {
            // The thread number in the id keeps one thread's finish from matching another's start,
            // while each thread still reuses its own three ids many times over.
            rig.trace->observe(test::events::started(id + "_" + std::to_string(t)));
            rig.trace->observe(test::events::finished(id + "_" + std::to_string(t)));
          } else {
            // The clock stands still throughout, so no gap opens and no "prepare" spans are added.
            // That is what makes the expected total exactly 4 × 200 = 800.
            rig.trace->modelCall(call(rig.clock.now(), rig.clock.now()));
          }
          if (i % 10 == 0) rig.trace->flush();
        }
      });
    }
  }
  // Picks up the spans recorded after each thread's last flush, at i = 190.
  rig.trace->flush();
  const auto children = rig.children();
  EXPECT_EQ(children.size(), 4u * perThread);
  std::set<std::string> unique;
  for (const auto& s : children) unique.insert(s.spanID);
  EXPECT_EQ(unique.size(), children.size());
  // No result was observed, so no root is sent and the number handed over equals the number of
  // children.
  EXPECT_EQ(seen.size(), children.size());
  for (const auto& id : unique) EXPECT_EQ(seen.count(id), 1u);
}

}  // namespace
}  // namespace quv
