// RunTrace: one prompt's run recorded as a tree of finished spans: a root span for the run, a span per
// finished tool call and per model call, "prepare" gaps before model calls (Langfuse shape), and the
// spans of subagents started by tool calls. The app observes the run's events, the tracing provider
// reports model calls, and once a send function is attached each flush hands over what is new.
// Every operation may come from any thread; none fails or blocks the run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/session/engine_event.h"
#include "engine/telemetry/tool_book.h"
#include "engine/telemetry/trace_options.h"
#include "engine/telemetry/trace_span.h"

namespace quv {

class SubagentTrace;

class RunTrace final : public std::enable_shared_from_this<RunTrace> {
 public:
  using Send = std::function<void(std::vector<TraceSpan>)>;

  // The character limit of contents in the relay shape.
  static constexpr std::size_t contentLimit = 4000;
  // The operating-system names spans may carry; any other becomes "unknown".
  static constexpr std::array<std::string_view, 3> knownOS{"darwin", "win32", "linux"};
  // The platform this build reports.
  static constexpr std::string_view platform = "linux";

  // `clock` gives every time stamp of the trace and of its subagent traces; it must outlive them.
  RunTrace(std::string sessionID, std::string prompt, TraceOptions options, Clock* clock = &Clock::system());
  RunTrace(const RunTrace&) = delete;
  RunTrace& operator=(const RunTrace&) = delete;

  const std::string traceID;  // 16 random bytes in hex
  const std::string rootID;   // 8 random bytes in hex, the root span's id
  const TraceOptions options;
  const std::string sessionID;
  const std::string prompt;

  WallTime now() const { return clock_->now(); }
  WallTime started() const { return started_; }

  // Records what one event of the run means for the trace: tool calls starting, waiting for approval,
  // ending and finishing, and the run's result. Other events are ignored.
  void observe(const EngineEvent& event);
  // Records one model call of the run (and, in the Langfuse shape, the gap before it).
  void modelCall(const ModelCallRecord& call);

  // The root span of the run still in progress: status "running", ending where it starts.
  TraceSpan provisional() const;
  // Every span so far, root first (an "unfinished" root while no result has come); empty when nothing
  // has been recorded.
  std::vector<TraceSpan> spans() const;
  // Sets the function flushes hand spans to, replacing an earlier one.
  void attach(Send send);
  // Hands the spans not handed over yet to the send function (the final root once, then new children).
  // Nothing happens before `attach`. The function is called without any lock held.
  void flush();

  // The tool calls one answer of the run's model named, in order (the tracing provider reports them when
  // the call has ended, before the run starts them). They are numbered here, so that a subagent started
  // by one of them finds its call even while the run's events are still on their way to `observe`.
  void announce(const std::vector<std::string>& toolUseIDs);

  // The trace of a subagent run started by the tool call with this id; nothing for an empty id. The
  // trace must be owned by a shared pointer.
  std::shared_ptr<SubagentTrace> subagent(const std::string& toolUseID, std::string name, std::string prompt);

  // Langfuse clip: the text when its UTF-8 length is within `limit`, else the longest run of whole
  // characters within it followed by `marker`.
  // A negative limit counts as 0.
  static std::string clip(std::string_view text, std::int64_t limit, std::string_view marker);
  // The marker of clipped tool inputs and outputs.
  static constexpr std::string_view truncatedMarker = "…[truncated]";
  // Relay cut: more than 4000 characters become the first 4000 and "…".
  static std::string relayCut(std::string_view text);
  // Sets "langfuse.session.id" and "session.id".
  static JSONObject session(JSONObject attributes, std::string_view sessionID);
  // "quv.app", "quv.os" and "langfuse.trace.tags" for the platform.
  static JSONObject appIdentity(std::string_view platform);
  // A tool output as the Langfuse shape reports it: its size when outputs are redacted, else clipped.
  std::string toolOutput(std::string_view output) const;

 private:
  friend class SubagentTrace;

  // The next occurrence of a tool-use id in this trace. Takes the lock.
  std::uint64_t nextOccurrence(const std::string& id);
  // Spans of a finished subagent, appended in order.
  void adopt(std::vector<TraceSpan> spans);
  TraceSpan finalRoot(const std::optional<RunResult>& result) const;

  Clock* clock_;
  const WallTime started_;

  mutable std::mutex lock;
  ToolBook tools_;
  std::vector<TraceSpan> children_;
  std::optional<TraceSpan> root_;
  WallTime lastEnd_;
  std::int64_t overflowRetries_ = 0;
  Send send_;
  std::size_t sent_ = 0;
  bool rootSent_ = false;
  // Calls numbered so far per tool-use id, the run's and its subagents' together, so that ids a provider
  // reuses ("call_0" in every turn) still give each call its own span id.
  std::map<std::string, std::uint64_t> occurrences_;
  // The occurrences of the calls of the run's latest answer that named any, by id.
  std::map<std::string, std::uint64_t> latest_;
};

}  // namespace quv
