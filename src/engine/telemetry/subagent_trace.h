// SubagentTrace: the trace of a subagent run inside its parent's trace. It collects the subagent's tool
// and model-call spans under one agent span, which hangs under the tool span of the parent's call that
// started the subagent; when the subagent finishes, the agent span and everything below it join the
// parent trace and the parent is flushed. Made by RunTrace::subagent.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/session/engine_event.h"
#include "engine/telemetry/run_trace.h"
#include "engine/telemetry/tool_book.h"
#include "engine/telemetry/trace_span.h"

namespace quv {

class SubagentTrace final {
 public:
  SubagentTrace(std::shared_ptr<RunTrace> parent, std::string toolUseID, std::string name, std::string prompt,
                std::string parentSpanID);
  SubagentTrace(const SubagentTrace&) = delete;
  SubagentTrace& operator=(const SubagentTrace&) = delete;

  const std::shared_ptr<RunTrace> parent;  // its trace id, options, session id and clock are used
  const std::string toolUseID;             // the parent's call that started the subagent
  const std::string name;
  const std::string prompt;
  const std::string spanID;        // the agent span's id, 8 random bytes in hex
  const std::string parentSpanID;  // the span id of the parent's tool span for that call
  const WallTime started;

  // Records one event of the subagent's run: its tool calls, and the result, which finishes the trace.
  void observe(const EngineEvent& event);
  // The tool calls one answer of the subagent's model named, in order; numbered in the parent's trace.
  void announce(const std::vector<std::string>& toolUseIDs);
  // Records one model call of the subagent under the agent span (no "prepare" span, and the parent's
  // last end is left alone).
  void modelCall(const ModelCallRecord& call);
  // Adds the agent span (status from the result, "unfinished" without one) and the subagent's spans to
  // the parent, then flushes the parent. Acts once; later calls do nothing.
  void finish(const std::optional<RunResult>& result);
  // The subagent's own finished spans so far.
  std::vector<TraceSpan> children() const;

 private:
  mutable std::mutex lock;
  ToolBook tools_;
  std::vector<TraceSpan> children_;
  std::int64_t overflowRetries_ = 0;
  bool ended_ = false;
};

}  // namespace quv
