/*
 * Turns what was measured of a run into finished TraceSpan values; nothing is sent or stored here.
 * The span builders fill an attribute object, with names and content depending on the trace's
 * shape where the two differ, and move it into the span. Langfuse branches follow the content
 * switches in the trace's options, while relay branches shorten content with RunTrace::relayCut.
 * Spans join into a tree through the trace id and the parent ids: root and prepare use the trace's
 * rootID, the others are told their parent or read it from the subagent.
 */
#include "engine/telemetry/trace_spans.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/base/isotime.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/foundation/tool_error_code.h"
#include "engine/telemetry/subagent_trace.h"

namespace quv::trace_spans {

namespace {

using Shape = TraceOptions::Shape;

constexpr std::string_view traceMetadata = "langfuse.trace.metadata.";
constexpr std::string_view observationMetadata = "langfuse.observation.metadata.";
constexpr std::size_t traceNameLimit = 60;

bool langfuse(const RunTrace& trace) { return trace.options.shape == Shape::langfuse; }

// Stands in for content that is held back: a count of 12 becomes {"chars":12}.
std::string charsText(std::size_t count) { return "{\"chars\":" + std::to_string(count) + "}"; }

// The error level both shapes put on a failed span.
void markError(JSONObject& attributes) { attributes["langfuse.observation.level"] = "ERROR"; }

// Model calls ask for the cache counts; the relay's root and agent spans pass false and report
// input and output tokens only. A cache count of zero is left out rather than sent as 0.
void usageAttributes(JSONObject& attributes, const Usage& usage, bool cacheCounts) {
  attributes["gen_ai.usage.input_tokens"] = JSONValue(usage.inputTokens);
  attributes["gen_ai.usage.output_tokens"] = JSONValue(usage.outputTokens);
  if (!cacheCounts) return;
  if (usage.cacheReadTokens > 0) attributes["gen_ai.usage.cache_read_input_tokens"] = JSONValue(usage.cacheReadTokens);
  if (usage.cacheWriteTokens > 0) {
    attributes["gen_ai.usage.cache_creation_input_tokens"] = JSONValue(usage.cacheWriteTokens);
  }
}

// Milliseconds of a permission wait, when there was one and it is a sound count.
std::optional<std::int64_t> waitMillis(double seconds) {
  // Fractions are dropped, so a wait of 0.0025 s counts as 2 ms, and a positive wait under 1 ms
  // gives 0, not an empty result.
  const double ms = std::trunc(seconds * 1000);
  // The comparisons are negated so that NaN, for which both are false, is refused too. The upper
  // bound lies just below the largest 64-bit integer, because casting a double beyond that range
  // is undefined.
  if (!(seconds > 0) || !(ms < 9.2e18)) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

// `without` is the word for a run that has no result; root and agent pass "unfinished".
std::string_view statusOf(const std::optional<RunResult>& result, std::string_view without) {
  return result ? RunResult::subtypeText(result->subtype) : without;
}

// The relay shape's text of a model answer: the error, else the text with "[Tool]" for each tool call.
std::string relayAnswer(const ModelCallRecord& call) {
  // Text "Done" with calls to Read and Bash gives "Done [Read] [Bash]"; with no text it starts at
  // "[Read]". An error replaces both text and tools.
  if (call.error) return *call.error;
  std::string out = call.text;
  for (const auto& tool : call.toolCalls) {
    if (!out.empty()) out += ' ';
    out += "[" + tool.name + "]";
  }
  return out;
}

}  // namespace

// The same three inputs give the same id, so it can be worked out again elsewhere without being
// passed along. An empty tool-use id gets a new random id on each call, so that one cannot be
// recomputed.
std::string toolSpanID(std::string_view traceID, std::string_view toolUseID, std::uint64_t occurrence) {
  if (toolUseID.empty()) return trace_id::hex(8);
  std::string material(traceID);
  // The slashes keep the parts apart: without them occurrence 1 with id "2x" and occurrence 12
  // with id "x" would both add "12x" and share a span id.
  material += '/';
  material += std::to_string(occurrence);
  material += '/';
  material += toolUseID;
  return SHA256::hex(material).substr(0, 16);
}

// The span id comes from toolSpanID with the call's own id and occurrence, so whoever names this
// span as a parent must use the same pair. Error marking comes after the shape branch because it
// applies to both shapes.
TraceSpan tool(const RunTrace& trace, const ToolBook::Finished& call, const ToolOutput& output, std::string parentID) {
  const std::string input = call.call.input.jsonString();
  JSONObject a;
  a["langfuse.observation.type"] = "tool";
  std::string name;
  if (langfuse(trace)) {
    name = call.call.name;
    a["langfuse.observation.metadata.is_error"] = output.isError;
    a["langfuse.observation.input"] = RunTrace::clip(input, trace.options.maxOutputChars, RunTrace::truncatedMarker);
    a["langfuse.observation.output"] = trace.toolOutput(output.content);
    a = RunTrace::session(std::move(a), trace.sessionID);
    // The attribute is missing when there was no wait, so a reader must not expect it on each tool
    // span.
    if (auto ms = waitMillis(call.call.waited)) a["quv.permission_wait_ms"] = JSONValue(*ms);
  } else {
    name = "tool " + call.call.name;
    a["langfuse.observation.input"] = RunTrace::relayCut(input);
    a["langfuse.observation.output"] = RunTrace::relayCut(output.content);
  }
  if (output.isError) {
    markError(a);
    a["langfuse.observation.status_message"] = tool_error_code::of(output.content);
  }
  return TraceSpan{trace.traceID,       toolSpanID(trace.traceID, call.id, call.call.occurrence),
                   std::move(parentID), std::move(name),
                   call.call.start,     call.end,
                   std::move(a),        output.isError};
}

// Usage, retries and the error level are added after the shape branch and so reach both shapes.
// The error flag depends only on whether the record holds an error.
TraceSpan modelCall(const RunTrace& trace, const ModelCallRecord& call, std::string parentID, std::int64_t retries) {
  JSONObject a;
  a["langfuse.observation.type"] = "generation";
  a["gen_ai.request.model"] = call.model;
  std::string name;
  if (langfuse(trace)) {
    name = "model";
    a["langfuse.observation.model.name"] = call.model;
    // Whatever sendPrompts says, the input attribute is only a size: two tool calls whose JSON
    // inputs take 20 and 15 bytes give {"chars":35}.
    std::size_t inputChars = 0;
    for (const auto& tool : call.toolCalls) inputChars += tool.input.jsonString().size();
    a["langfuse.observation.input"] = charsText(inputChars);
    if (trace.options.sendPrompts) {
      // A failed call shows its error text here in place of any answer text that had arrived.
      a["langfuse.observation.output"] = call.error.value_or(call.text);
    } else {
      // With prompts held back, neither the answer nor the error text goes into the output, only
      // the size of the answer text.
      a["langfuse.observation.output"] = charsText(call.text.size());
    }
    a = RunTrace::session(std::move(a), trace.sessionID);
    if (call.firstOutput) a["langfuse.observation.completion_start_time"] = isotime::formatMillis(*call.firstOutput);
  } else {
    name = "chat " + call.model;
    a["langfuse.observation.output"] = RunTrace::relayCut(relayAnswer(call));
  }
  if (call.usage) usageAttributes(a, *call.usage, true);
  if (retries > 0) a["quv.retries"] = JSONValue(retries);
  if (call.error) markError(a);
  return TraceSpan{trace.traceID, trace_id::hex(8), std::move(parentID), std::move(name),
                   call.start,    call.end,         std::move(a),        call.error.has_value()};
}

// There is no shape check here, so the caller decides whether a trace gets this span. It hangs
// directly under the root.
TraceSpan prepare(const RunTrace& trace, WallTime from, WallTime to) {
  JSONObject a{{"langfuse.observation.type", "span"}};
  return TraceSpan{trace.traceID,
                   trace_id::hex(8),
                   trace.rootID,
                   "prepare",
                   from,
                   to,
                   RunTrace::session(std::move(a), trace.sessionID),
                   false};
}

// The provisional and the final span carry the same trace id, span id and start, so they describe
// one and the same span at two moments. Only `provisional` forces the status to "running"; the
// attributes under `if (result)` are still written whenever a result is passed.
TraceSpan root(const RunTrace& trace, bool provisional, const std::optional<RunResult>& result, WallTime end) {
  const std::string status(provisional ? "running" : statusOf(result, "unfinished"));
  // Only these two subtypes flag the root as failed; a missing result does not.
  const bool isError =
      result && (result->subtype == RunResult::Subtype::errorMaxTurns || result->subtype == RunResult::Subtype::error);
  // The caller's `end` is ignored for a provisional span, which therefore has zero length.
  if (provisional) end = trace.started();
  JSONObject a;
  std::string name;
  if (langfuse(trace)) {
    const TraceOptions& o = trace.options;
    // The name serves as both span name and trace name. As it is taken from the prompt, it falls
    // back to the fixed "run" when prompts must not go out.
    name = o.sendPrompts
               ? RunTrace::clip(text::trim(trace.prompt, text::TrimSet::whitespacesAndNewlines), traceNameLimit, "…")
               : "run";
    a["langfuse.trace.name"] = name;
    a = RunTrace::session(std::move(a), trace.sessionID);
    a.merge(RunTrace::appIdentity(RunTrace::platform));
    // An empty id is left out entirely, while identity_source below is still written and shows why
    // there is none, for example "anonymous".
    if (!o.identity.userID.empty()) {
      a["langfuse.user.id"] = o.identity.userID;
      a["user.id"] = o.identity.userID;
    }
    if (o.sendPrompts) a["langfuse.trace.input"] = trace.prompt;
    // Puts the trace prefix before the key, so "os" is stored as "langfuse.trace.metadata.os".
    auto meta = [&](std::string_view key, JSONValue value) {
      a[std::string(traceMetadata) + std::string(key)] = std::move(value);
    };
    meta("subtype", status);
    meta("os", RunTrace::platform);
    meta("session_id", trace.sessionID);
    meta("identity_source", o.identity.source);
    if (result) {
      meta("num_turns", JSONValue(result->numTurns));
      if (result->terminalReason) meta("terminal_reason", *result->terminalReason);
      if (result->errorKind) meta("error_kind", *result->errorKind);
      if (result->costUSD) meta("cost_usd", *result->costUSD);
    }
    if (!o.folder.empty()) meta("cwd", o.folder);
    if (result && result->subtype != RunResult::Subtype::success) {
      // errorKind takes precedence over terminalReason. Both sides are optionals inside the
      // result, so the reference binds to one of them without a copy.
      const std::optional<std::string>& message = result->errorKind ? result->errorKind : result->terminalReason;
      if (message && !message->empty()) {
        markError(a);
        a["langfuse.observation.status_message"] = *message;
      }
    }
  } else {
    name = "quv-mac run";
    a["langfuse.trace.name"] = "quv-mac";
    a["langfuse.session.id"] = trace.sessionID;
    a["langfuse.trace.input"] = RunTrace::relayCut(trace.prompt);
    a["quv.result"] = status;
    a.merge(RunTrace::appIdentity(RunTrace::platform));
    if (result) {
      // The result's usage covers the run, and cache counts are left to the model-call spans.
      usageAttributes(a, result->usage, false);
      if (result->errorMessage) a["langfuse.trace.output"] = RunTrace::relayCut(*result->errorMessage);
    }
  }
  return TraceSpan{trace.traceID,   trace.rootID, std::nullopt, std::move(name),
                   trace.started(), end,          std::move(a), isError};
}

// The subagent's parent trace is dereferenced at once, so it must be set. Shape, content switches,
// trace id and session id come from that parent; name, prompt and span ids come from the subagent.
TraceSpan agent(const SubagentTrace& subagent, const std::optional<RunResult>& result, WallTime end) {
  const RunTrace& trace = *subagent.parent;
  const std::string status(statusOf(result, "unfinished"));
  JSONObject a;
  a["langfuse.observation.type"] = "agent";
  std::string name;
  if (langfuse(trace)) {
    name = subagent.name;
    if (trace.options.sendPrompts) a["langfuse.observation.input"] = subagent.prompt;
    a[std::string(observationMetadata) + "subtype"] = status;
    if (result) {
      a[std::string(observationMetadata) + "num_turns"] = JSONValue(result->numTurns);
      if (result->terminalReason) a[std::string(observationMetadata) + "terminal_reason"] = *result->terminalReason;
      if (result->costUSD) a[std::string(observationMetadata) + "cost_usd"] = *result->costUSD;
    }
  } else {
    name = "agent " + subagent.name;
    a["langfuse.observation.input"] = RunTrace::relayCut(subagent.prompt);
    a["quv.result"] = status;
    if (result) usageAttributes(a, result->usage, false);
  }
  a = RunTrace::session(std::move(a), trace.sessionID);
  // Stricter than the root: any subtype but success flags the span. Without a result the status is
  // "unfinished" and the flag stays false.
  const bool isError = result && result->subtype != RunResult::Subtype::success;
  // Taking the earlier of the two times keeps the span from having a negative length.
  return TraceSpan{
      trace.traceID, subagent.spanID, subagent.parentSpanID, std::move(name), std::min(subagent.started, end), end,
      std::move(a),  isError};
}

// The caller owns the counter and must pass the same one for successive calls. Two overflowed
// calls followed by a good one report 0, 0 and 2, and the counter is back at 0.
std::int64_t retriesOf(std::int64_t& overflowsInARow, bool overflowed) {
  if (overflowed) {
    ++overflowsInARow;
    return 0;
  }
  return std::exchange(overflowsInARow, 0);
}

}  // namespace quv::trace_spans
