// The spans of a run trace as each shape (relay or Langfuse) describes them: tool calls, model calls,
// "prepare" gaps, the run's root and a subagent's agent span. Shared by the run trace, the subagent
// trace and the tracing provider, so a subagent's spans look exactly like the run's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/session/session_event.h"
#include "engine/telemetry/run_trace.h"
#include "engine/telemetry/tool_book.h"
#include "engine/telemetry/trace_span.h"

namespace quv {

class SubagentTrace;

namespace trace_spans {

// The id of a tool call's span: the first 16 hex digits of the SHA-256 of the trace id, the call's
// occurrence and its tool-use id, so the agent span of a subagent it started can name it as parent
// and two calls that share an id do not share a span; 8 random bytes for an empty id.
std::string toolSpanID(std::string_view traceID, std::string_view toolUseID, std::uint64_t occurrence);

// The span of a finished tool call of `trace` (or of one of its subagents), under `parentID`.
TraceSpan tool(const RunTrace& trace, const ToolBook::Finished& call, const ToolOutput& output, std::string parentID);
// The span of a model call, under `parentID`; `retries` is how many overflowed calls came just before.
TraceSpan modelCall(const RunTrace& trace, const ModelCallRecord& call, std::string parentID, std::int64_t retries);
// The Langfuse shape's span of the time between the last recorded work and a model call.
TraceSpan prepare(const RunTrace& trace, WallTime from, WallTime to);
// The run's root span: provisional ("running", ending where it starts), or final with the result or
// without one ("unfinished"), ending at `end`.
TraceSpan root(const RunTrace& trace, bool provisional, const std::optional<RunResult>& result, WallTime end);
// The agent span of a finished subagent, ending at `end` (and starting there when it began later).
TraceSpan agent(const SubagentTrace& subagent, const std::optional<RunResult>& result, WallTime end);

// The retry count a model call reports, given the overflows in a row before it: an overflowed call adds
// one to the row and reports 0; any other reports the row and starts it again.
std::int64_t retriesOf(std::int64_t& overflowsInARow, bool overflowed);

}  // namespace trace_spans
}  // namespace quv
